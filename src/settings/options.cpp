#include "settings/options.h"

#include <string>
#include <utility>

#include "logging/log.h"
#include "settings/detail/settings_file_io.h"
#include "settings/detail/settings_update.h"

namespace quillorn {
namespace {

constexpr std::string_view kSection = "options";
constexpr std::string_view kEngineKey = "Engine";
constexpr std::string_view kHotkeyKey = "Hotkey";
constexpr std::string_view kCopyKey = "CopyToClipboard";
constexpr std::string_view kNotifyKey = "Notify";

void LogIgnored(std::string_view key, std::string_view value) {
    std::string line = "[options] ";
    line += key;
    line += ": ignored the value \"";
    line += value;
    line += "\", the default stays";
    Log(LogCategory::kSettings, LogLevel::kWarning, line);
}

std::optional<bool> SwitchValue(std::string_view value) {
    if (value == "1") {
        return true;
    }
    if (value == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

OptionsFile::OptionsFile(std::filesystem::path path) : m_path(std::move(path)) {}

Options OptionsFile::Load() {
    FileReadResult file = ReadWholeFile(m_path);
    const SettingsText document(file.status == FileReadStatus::kRead ? std::move(file.bytes)
                                                                     : std::string());
    Options options;
    if (const auto value = document.Find(kSection, kEngineKey)) {
        if (const auto engine = OcrEngineFromName(*value)) {
            options.engine = *engine;
        } else {
            LogIgnored(kEngineKey, *value);
        }
    }
    if (const auto value = document.Find(kSection, kHotkeyKey)) {
        options.hotkey = *value;
    }
    for (const auto& [key, field] : {std::pair{kCopyKey, &Options::copyToClipboard},
                                     std::pair{kNotifyKey, &Options::notify}}) {
        if (const auto value = document.Find(kSection, key)) {
            if (const auto on = SwitchValue(*value)) {
                options.*field = *on;
            } else {
                LogIgnored(key, *value);
            }
        }
    }
    m_options = options;
    return options;
}

bool OptionsFile::SetEngine(OcrEngine engine) {
    if (engine == m_options.engine) {
        return true;
    }
    m_options.engine = engine;
    return Write(kEngineKey, OcrEngineName(engine));
}

bool OptionsFile::Write(std::string_view key, std::string_view value) {
    const std::optional<std::string> failure = UpdateSettingsFile(m_path, kSection, {{key, value}});
    if (!failure) {
        return true;
    }
    Log(LogCategory::kSettings, LogLevel::kWarning,
        "could not save [options] in " + m_path.string() + ": " + *failure);
    return false;
}

}  // namespace quillorn
