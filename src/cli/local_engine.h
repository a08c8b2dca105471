#pragma once

#include "cli/recognition_engine.h"
#include "ocrlocal/local_recognizer.h"

namespace quillorn {

// The offline engines; an image without text is recognised, with no lines.
class LocalEngine : public RecognitionEngine {
public:
    explicit LocalEngine(LocalEngineKind kind);
    EngineResult Recognize(std::span<const std::uint8_t> imageBytes) override;

private:
    LocalRecognizer m_recognizer;
};

}  // namespace quillorn
