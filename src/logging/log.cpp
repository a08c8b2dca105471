#include "logging/log.h"

#include <mutex>
#include <utility>

#include "logging/detail/default_log_sink.h"

namespace quillorn {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LogSink>& InstalledSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

}  // namespace

std::string_view LogCategoryName(LogCategory category) {
    switch (category) {
        case LogCategory::kNet:
            return "quillorn.net";
        case LogCategory::kCapture:
            return "quillorn.capture";
        case LogCategory::kSettings:
            return "quillorn.settings";
        case LogCategory::kDesktop:
            return "quillorn.desktop";
        case LogCategory::kRecognition:
            break;
    }
    return "quillorn.recognition";
}

void SetLogSink(std::shared_ptr<LogSink> sink) {
    const std::lock_guard lock(SinkMutex());
    InstalledSink() = std::move(sink);
}

void Log(LogCategory category, LogLevel level, std::string_view message) {
    std::shared_ptr<LogSink> sink;
    {
        const std::lock_guard lock(SinkMutex());
        sink = InstalledSink();
    }
    if (sink) {
        sink->Write(category, level, message);
    } else if (level >= LogLevel::kWarning) {
        WriteDefaultLog(category, level, message);
    }
}

}  // namespace quillorn
