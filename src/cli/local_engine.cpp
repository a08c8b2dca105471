#include "cli/local_engine.h"

#include <utility>

namespace quillorn {

EngineResult LocalEngine::Recognize(std::span<const std::uint8_t> imageBytes) {
    LocalRecognition recognition = m_recognizer.Recognize(imageBytes);
    EngineResult result;
    switch (recognition.status) {
        case LocalRecognitionStatus::Ok:
        case LocalRecognitionStatus::EmptyPage:
            result.ok = true;
            result.lines = std::move(recognition.lines);
            break;
        case LocalRecognitionStatus::ModelsMissing:
            result.error = std::string(LocalRecognitionStatusText(recognition.status)) + " in " +
                           m_recognizer.modelDirectory().string();
            break;
        case LocalRecognitionStatus::ImageUnreadable:
        case LocalRecognitionStatus::ImageTooLarge:
            result.error = LocalRecognitionStatusText(recognition.status);
            break;
    }
    return result;
}

}  // namespace quillorn
