// The offline engine as a plugin of the window program (see offline_engine.h).
#include <memory>
#include <string_view>

#include "logging/log.h"
#include "ocrlocal/local_recognizer.h"
#include "ocrlocal/offline_engine.h"

namespace quillorn {
namespace {

class ForwardingLogSink : public LogSink {
public:
    explicit ForwardingLogSink(decltype(OfflineEngineSetup::log) log) : m_log(log) {}
    void Write(LogCategory category, LogLevel level, std::string_view message) override {
        m_log(category, level, message);
    }

private:
    decltype(OfflineEngineSetup::log) m_log;
};

class PluginRecognizer : public OfflineRecognizer {
public:
    explicit PluginRecognizer(const LocalRecognizerOptions& options) : m_recognizer(options) {}
    LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes) override {
        return m_recognizer.Recognize(imageBytes);
    }
    LocalEngineKind engine() const override { return m_recognizer.engine(); }
    std::string ModelsLocation() const override { return m_recognizer.ModelsLocation(); }

private:
    LocalRecognizer m_recognizer;
};

LocalRecognizerOptions OptionsFrom(const OfflineEngineSetup& setup) {
    LocalRecognizerOptions options;
    // The values are ASCII names, the same in code page 936 and UTF-8.
    if (!ParseLocalEngineName(setup.engineName, options.engine)) {
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            "[options] LocalEngine is neither ppocr nor tesseract; choosing on its own");
    }
    options.languages = setup.languages;
    return options;
}

}  // namespace
}  // namespace quillorn

extern "C" __attribute__((visibility("default"))) quillorn::OfflineRecognizer*
quillorn_make_offline_recognizer(const quillorn::OfflineEngineSetup& setup) {
    using namespace quillorn;
    if (setup.log != nullptr) {
        SetLogSink(std::make_shared<ForwardingLogSink>(setup.log));
    }
    try {
        return new PluginRecognizer(OptionsFrom(setup));
    } catch (...) {
        Log(LogCategory::kRecognition, LogLevel::kError, "the offline engine could not be made");
        return nullptr;
    }
}
