#include "cli/local_engine.h"

#include <utility>

namespace quillorn {

LocalEngine::LocalEngine(LocalEngineKind kind)
    : m_recognizer(LocalRecognizerOptions{.engine = kind}) {}

EngineResult LocalEngine::Recognize(std::span<const std::uint8_t> imageBytes) {
    LocalRecognition recognition = m_recognizer.Recognize(imageBytes);
    EngineResult result;
    switch (recognition.status) {
        case LocalRecognitionStatus::Ok:
        case LocalRecognitionStatus::EmptyPage:
            result.ok = true;
            result.lines = std::move(recognition.lines);
            for (const LocalLineBox& box : recognition.boxes) {
                result.boxes.push_back({box.x, box.y, box.width, box.height, box.score});
            }
            break;
        case LocalRecognitionStatus::ModelsMissing:
            result.error = std::string(LocalRecognitionStatusText(recognition.status)) + ": " +
                           m_recognizer.ModelsLocation();
            break;
        case LocalRecognitionStatus::ImageUnreadable:
        case LocalRecognitionStatus::ImageTooLarge:
            result.error = LocalRecognitionStatusText(recognition.status);
            break;
    }
    return result;
}

}  // namespace quillorn
