#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "logging/log.h"
#include "ocrlocal/local_recognizer.h"

namespace quillorn {

// The offline recogniser as the window program sees it: the engine lives in a plugin that the
// program opens on the first offline run, so that its many libraries cost nothing at start-up.
// Only this interface and the types of local_recognizer.h cross into the program.
class OfflineRecognizer {
public:
    virtual ~OfflineRecognizer() = default;
    virtual LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes) = 0;
    virtual LocalEngineKind engine() const = 0;
    virtual std::string ModelsLocation() const = 0;
};

// What the program hands the plugin: the [options] settings as written, and where the plugin's
// log lines go (the plugin has a logging of its own, which forwards to the program's).
struct OfflineEngineSetup {
    std::string engineName;
    std::string languages;
    void (*log)(LogCategory category, LogLevel level, std::string_view message) = nullptr;
};

// The plugin's one entry point; null when the recogniser cannot be made.
using MakeOfflineRecognizerFunction = OfflineRecognizer* (*)(const OfflineEngineSetup& setup);
inline constexpr const char* kMakeOfflineRecognizerSymbol = "quillorn_make_offline_recognizer";
inline constexpr const char* kOfflineEnginePluginFile = "quillorn_offline_engine.so";

}  // namespace quillorn
