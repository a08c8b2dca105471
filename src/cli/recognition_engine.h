#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillorn {

// Where a line lies in the picture, in pixels, and how sure the engine is of it (0 to 1).
struct LineBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float score = 0;
};

struct EngineResult {
    bool ok = false;
    std::vector<std::string> lines;  // UTF-8, in reading order; may be empty when ok
    std::vector<LineBox> boxes;      // one per line from the offline engines, else empty
    std::string error;               // the reason, when !ok
    std::string notice;              // a side note for standard error, ok or not
};

// One way of turning image file bytes into text lines, chosen with --engine.
class RecognitionEngine {
public:
    virtual ~RecognitionEngine() = default;
    virtual EngineResult Recognize(std::span<const std::uint8_t> imageBytes) = 0;
};

}  // namespace quillorn
