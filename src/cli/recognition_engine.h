#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ocrlocal/local_recognizer.h"

namespace quillorn {

struct EngineResult {
    bool ok = false;
    std::vector<std::string> lines;   // UTF-8, in reading order; may be empty when ok
    std::vector<LocalLineBox> boxes;  // one per line from the offline engines, else empty
    std::string error;                // the reason, when !ok
    std::string notice;               // a side note for standard error, ok or not
};

// One way of turning image file bytes into text lines, chosen with --engine.
class RecognitionEngine {
public:
    virtual ~RecognitionEngine() = default;
    virtual EngineResult Recognize(std::span<const std::uint8_t> imageBytes) = 0;
};

}  // namespace quillorn
