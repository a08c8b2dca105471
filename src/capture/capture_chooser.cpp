#include "capture/detail/capture_chooser.h"

#include "logging/log.h"

namespace quillorn {

std::unique_ptr<ScreenCapture> ChooseScreenCapture(std::span<const CaptureCandidate> candidates) {
    std::string firstRefusal;
    for (const CaptureCandidate& candidate : candidates) {
        std::string refusal;
        std::unique_ptr<ScreenCapture> capture = candidate.make(&refusal);
        if (capture) {
            Log(LogCategory::kCapture, LogLevel::kInfo,
                "screen capture: using " + std::string(candidate.name));
            return capture;
        }
        Log(LogCategory::kCapture, LogLevel::kInfo,
            "screen capture: " + std::string(candidate.name) + " refused: " + refusal);
        if (firstRefusal.empty()) {
            firstRefusal = std::move(refusal);
        }
    }
    if (firstRefusal.empty()) {
        firstRefusal = "没有可用的截屏方式";
    }
    Log(LogCategory::kCapture, LogLevel::kWarning,
        "screen capture: none available: " + firstRefusal);
    return MakeNullScreenCapture(std::move(firstRefusal));
}

}  // namespace quillorn
