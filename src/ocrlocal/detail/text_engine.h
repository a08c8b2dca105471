#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ocrlocal/local_recognizer.h"

namespace quillorn::detail {

// One offline engine behind LocalRecognizer, which serialises the calls.
class TextEngine {
public:
    virtual ~TextEngine() = default;
    // Loads the models unless they are loaded; Ok or ModelsMissing. A failed start is tried
    // again on the next call, so models installed while the program runs are found.
    virtual LocalRecognitionStatus Start() = 0;
    virtual LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes) = 0;
    virtual std::string ModelsLocation() const = 0;
};

}  // namespace quillorn::detail
