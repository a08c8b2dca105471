#include "settings/detail/settings_update.h"

#include "codec/text_codec.h"
#include "codec/utf16_text.h"
#include "settings/detail/settings_file_io.h"

namespace quillorn {
namespace {

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

}  // namespace

SettingsText::SettingsText(std::string bytes) {
    if (bytes.starts_with(kUtf16Mark)) {
        m_utf16 = true;
        m_document = IniDocument(Utf16LeToUtf8(std::string_view(bytes).substr(kUtf16Mark.size())));
    } else {
        m_document = IniDocument(std::move(bytes));
    }
}

std::optional<AnsiText> SettingsText::Find(std::string_view section, std::string_view key) const {
    std::optional<AnsiText> value = m_document.Get(section, key);
    if (value && m_utf16) {
        value = Utf8ToAnsi(*value);
    }
    return value;
}

bool SettingsText::Set(std::string_view section, std::string_view key, const AnsiText& value) {
    return m_document.Set(section, key, m_utf16 ? AnsiToUtf8(value) : value);
}

std::string SettingsText::bytes() const {
    if (!m_utf16) {
        return m_document.bytes();
    }
    std::string bytes(kUtf16Mark);
    bytes += Utf8ToUtf16Le(m_document.bytes());
    return bytes;
}

std::optional<std::string> UpdateSettingsFile(const std::filesystem::path& path,
                                              std::string_view section,
                                              std::initializer_list<SettingsValue> values) {
    const FileUpdateLock lock(path);
    if (!lock.held()) {
        return "the file is locked by another save or its folder is not writable";
    }
    RemoveStaleTemporaries(path);
    FileReadResult file = ReadWholeFile(path);
    if (file.status == FileReadStatus::kFailed) {
        // Never replace a file that exists but could not be read.
        return "the existing file could not be read or is no regular file";
    }
    SettingsText text(std::move(file.bytes));
    for (const auto& [key, value] : values) {
        if (!text.Set(section, key, AnsiText(value))) {
            return "a value cannot be held by the file format";
        }
    }
    if (!WriteFileAtomically(path, text.bytes())) {
        return "the file could not be written";
    }
    return std::nullopt;
}

}  // namespace quillorn
