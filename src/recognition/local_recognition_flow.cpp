#include "recognition/local_recognition_flow.h"

#include <string>
#include <string_view>
#include <utility>

#include "logging/log.h"
#include "ocrlocal/offline_engine.h"
#include "recognition/detail/end_run.h"
#include "recognition/fixed_texts.h"
#include "recognition/outcome_text.h"

namespace quillorn {

RecognitionOutcome LocalRecognitionWorker(RecognitionView& view, OfflineRecognizer& recognizer) {
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    const LocalRecognition recognition = recognizer.Recognize(*image);
    RecognitionOutcome outcome;
    auto fail = [&](std::string_view why, const char* text) {
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            "offline recognition: " + std::string(why));
        outcome.failure = text;
        view.SetResultText(outcome.failure);
    };
    switch (recognition.status) {
        case LocalRecognitionStatus::Ok:
        case LocalRecognitionStatus::EmptyPage:
            outcome.recognized = true;
            outcome.lines = recognition.lines;
            view.SetResultText(RecognizedText(outcome.lines));
            break;
        case LocalRecognitionStatus::ModelsMissing:
            fail("not found: " + recognizer.ModelsLocation(),
                 recognizer.engine() == LocalEngineKind::Ppocr ? fixed_text::kPpocrModelsMissing
                                                               : fixed_text::kLocalModelsMissing);
            break;
        case LocalRecognitionStatus::ImageTooLarge:
            fail("the picture is too large for the engine", fixed_text::kLocalImageTooLarge);
            break;
        case LocalRecognitionStatus::ImageUnreadable:
            fail("the image could not be read", fixed_text::kRetry);
            break;
    }
    return EndRun(view, std::move(outcome));
}

RecognitionOutcome LocalEngineUnavailable(RecognitionView& view, std::string_view why) {
    Log(LogCategory::kRecognition, LogLevel::kError,
        "offline recognition: the engine is unavailable: " + std::string(why));
    RecognitionOutcome outcome;
    outcome.failure = fixed_text::kLocalEngineUnavailable;
    view.SetResultText(outcome.failure);
    return EndRun(view, std::move(outcome));
}

}  // namespace quillorn
