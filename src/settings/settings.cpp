#include "settings/settings.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "codec/text_codec.h"
#include "codec/utf16_text.h"
#include "logging/log.h"
#include "settings/detail/ini_document.h"
#include "settings/detail/settings_file_io.h"

namespace quillorn {
namespace {

constexpr std::string_view kOcrSection = "ocr";
constexpr std::string_view kApiKey = "AK";
constexpr std::string_view kSecretKey = "SK";
constexpr std::string_view kAccessToken = "AT";
constexpr std::string_view kEndpointsSection = "endpoints";
constexpr std::string_view kBaiduEndpoint = "baidu";
constexpr std::string_view kPaddleEndpoint = "paddle";
constexpr std::string_view kOptionsSection = "options";
constexpr std::string_view kLocalEngine = "LocalEngine";
constexpr std::string_view kLocalLanguages = "LocalLanguages";

using KeyValue = std::pair<std::string_view, std::string_view>;

// The path and the reason only: the values being saved are secrets.
bool SaveFailed(const std::filesystem::path& path, std::string_view reason) {
    std::string line = "could not save ";
    line += path.string();
    line += ": ";
    line += reason;
    Log(LogCategory::kSettings, LogLevel::kWarning, line);
    return false;
}

// The file's text as the INI document works on it. Most files are code page 936 bytes, worked on
// as they are; a file with a UTF-16LE byte-order mark (what a Windows editor's "Unicode" writes,
// and what the profile functions then keep) is worked on as UTF-8 and written back as UTF-16LE,
// so that no character of it is lost and the program's own values are converted on the way.
class SettingsText {
public:
    explicit SettingsText(std::string bytes) {
        if (bytes.starts_with(kUtf16Mark)) {
            m_utf16 = true;
            m_document = IniDocument(Utf16LeToUtf8(std::string_view(bytes).substr(2)));
        } else {
            m_document = IniDocument(std::move(bytes));
        }
    }

    AnsiText Get(std::string_view section, std::string_view key) const {
        const AnsiText value = m_document.Get(section, key).value_or(AnsiText());
        return m_utf16 ? Utf8ToAnsi(value) : value;
    }
    bool Set(std::string_view section, std::string_view key, const AnsiText& value) {
        return m_document.Set(section, key, m_utf16 ? AnsiToUtf8(value) : value);
    }
    std::string bytes() const {
        return m_utf16 ? std::string(kUtf16Mark) + Utf8ToUtf16Le(m_document.bytes())
                       : m_document.bytes();
    }

private:
    static constexpr std::string_view kUtf16Mark = "\xFF\xFE";
    bool m_utf16 = false;
    IniDocument m_document;
};

// One read-modify-write of [ocr] under the file's update lock, so keys written together land in
// one rename and a key another process or thread saved in between is read again and kept.
bool WriteOcrKeys(const std::filesystem::path& path, std::initializer_list<KeyValue> values) {
    const FileUpdateLock lock(path);
    if (!lock.held()) {
        return SaveFailed(path, "the file is locked by another save or its folder is not writable");
    }
    RemoveStaleTemporaries(path);
    FileReadResult file = ReadWholeFile(path);
    if (file.status == FileReadStatus::kFailed) {
        // Never replace a file that exists but could not be read.
        return SaveFailed(path, "the existing file could not be read or is no regular file");
    }
    SettingsText text(std::move(file.bytes));
    for (const auto& [key, value] : values) {
        if (!text.Set(kOcrSection, key, AnsiText(value))) {
            return SaveFailed(path, "a value cannot be held by the file format");
        }
    }
    if (!WriteFileAtomically(path, text.bytes())) {
        return SaveFailed(path, "the file could not be written");
    }
    return true;
}

}  // namespace

Settings::Settings(std::filesystem::path path, std::shared_ptr<const SecretProtector> protector)
    : m_path(std::move(path)), m_protector(std::move(protector)) {}

void Settings::LoadSettings() {
    FileReadResult file = ReadWholeFile(m_path);
    if (file.status == FileReadStatus::kFailed) {
        Log(LogCategory::kSettings, LogLevel::kWarning,
            "could not read " + m_path.string() + ": not a readable regular file");
    }
    const SettingsText document(file.status == FileReadStatus::kRead ? std::move(file.bytes)
                                                                     : std::string());
    auto read = [&document](std::string_view section, std::string_view key) {
        return document.Get(section, key);
    };
    auto unprotect = [this](const AnsiText& stored) {
        return m_protector ? m_protector->Unprotect(stored) : AnsiText();
    };
    AnsiText apiKey = read(kOcrSection, kApiKey);
    AnsiText secretKey = unprotect(read(kOcrSection, kSecretKey));
    AnsiText accessToken = unprotect(read(kOcrSection, kAccessToken));
    ServiceEndpoints endpoints{read(kEndpointsSection, kBaiduEndpoint),
                               read(kEndpointsSection, kPaddleEndpoint)};
    LocalEngineSetting localEngine{read(kOptionsSection, kLocalEngine),
                                   read(kOptionsSection, kLocalLanguages)};

    std::lock_guard lock(m_mutex);
    m_apiKey = std::move(apiKey);
    m_secretKey = std::move(secretKey);
    m_accessToken = std::move(accessToken);
    m_endpoints = std::move(endpoints);
    m_localEngine = std::move(localEngine);
}

bool Settings::SaveSettings(const AnsiText& apiKey, const AnsiText& secretKey) {
    const std::optional<AnsiText> sealed =
        m_protector ? m_protector->Protect(secretKey) : std::nullopt;
    std::lock_guard lock(m_mutex);
    m_apiKey = apiKey;
    m_secretKey = secretKey;
    // Without a sealed form the Secret Key is not written at all, never in the clear.
    if (!sealed) {
        return SaveFailed(m_path, "the secret could not be protected");
    }
    return WriteOcrKeys(m_path, {{kApiKey, apiKey}, {kSecretKey, *sealed}});
}

bool Settings::SaveAccessToken(const AnsiText& accessToken) {
    const std::optional<AnsiText> sealed =
        m_protector ? m_protector->Protect(accessToken) : std::nullopt;
    std::lock_guard lock(m_mutex);
    m_accessToken = accessToken;
    if (!sealed) {
        return SaveFailed(m_path, "the token could not be protected");
    }
    return WriteOcrKeys(m_path, {{kAccessToken, *sealed}});
}

void Settings::SetAccessToken(const AnsiText& accessToken) {
    std::lock_guard lock(m_mutex);
    m_accessToken = accessToken;
}

AnsiText Settings::apiKey() const {
    std::lock_guard lock(m_mutex);
    return m_apiKey;
}

AnsiText Settings::secretKey() const {
    std::lock_guard lock(m_mutex);
    return m_secretKey;
}

AnsiText Settings::accessToken() const {
    std::lock_guard lock(m_mutex);
    return m_accessToken;
}

ServiceEndpoints Settings::endpoints() const {
    std::lock_guard lock(m_mutex);
    return m_endpoints;
}

LocalEngineSetting Settings::localEngine() const {
    std::lock_guard lock(m_mutex);
    return m_localEngine;
}

}  // namespace quillorn
