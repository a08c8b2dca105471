#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codec/byte_buffer.h"
#include "settings/detail/ini_document.h"

namespace quillorn {

// The file's text as the INI document works on it. Most files are code page 936 bytes, worked on
// as they are; a file with a UTF-16LE byte-order mark (what a Windows editor's "Unicode" writes,
// and what the profile functions then keep) is worked on as UTF-8 and written back as UTF-16LE,
// so that no character of it is lost and the program's own values are converted on the way.
class SettingsText {
public:
    explicit SettingsText(std::string bytes);

    // The value in code page 936, or nothing when the key is absent.
    std::optional<AnsiText> Find(std::string_view section, std::string_view key) const;
    AnsiText Get(std::string_view section, std::string_view key) const {
        return Find(section, key).value_or(AnsiText());
    }
    bool Set(std::string_view section, std::string_view key, const AnsiText& value);
    std::string bytes() const;

private:
    bool m_utf16 = false;
    IniDocument m_document;
};

using SettingsValue = std::pair<std::string_view, std::string_view>;

// One read-modify-write of a section under the file's update lock: the file is read again under
// the lock, so a key another process or thread saved in between is kept, and the keys written
// together land in one atomic rename. Nothing on success, else the reason (no value: values may
// be secrets).
std::optional<std::string> UpdateSettingsFile(const std::filesystem::path& path,
                                              std::string_view section,
                                              std::initializer_list<SettingsValue> values);

}  // namespace quillorn
