#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/engine_name.h"

namespace quillorn {

// What the desktop integration reads from the section [options] of the settings file.
struct Options {
    OcrEngine engine = OcrEngine::kLocal;
    std::string hotkey = "Ctrl+Alt+Q";  // as the user wrote it; empty turns the shortcut off
    bool copyToClipboard = true;
    bool notify = true;
};

// The [options] section of the settings file. A session that changes nothing never writes, so a
// file of the original format stays exactly as it was; a write changes only its own key and
// keeps every other byte, unknown keys included.
class OptionsFile {
public:
    explicit OptionsFile(std::filesystem::path path);

    // Reads the section; a missing file or key gives the default, a bad value gives the default
    // and a log line.
    Options Load();
    const Options& options() const { return m_options; }

    // Stores the engine when it differs from the one in effect. False when a needed write failed.
    bool SetEngine(OcrEngine engine);

private:
    bool Write(std::string_view key, std::string_view value);

    std::filesystem::path m_path;
    Options m_options;
};

}  // namespace quillorn
