#include "settings/settings.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "codec/text_codec.h"
#include "logging/log.h"
#include "settings/detail/ini_document.h"
#include "settings/detail/settings_file_io.h"
#include "settings/detail/settings_update.h"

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

// The path and the reason only: the values being saved are secrets.
bool SaveFailed(const std::filesystem::path& path, std::string_view reason) {
    std::string line = "could not save ";
    line += path.string();
    line += ": ";
    line += reason;
    Log(LogCategory::kSettings, LogLevel::kWarning, line);
    return false;
}

// One read-modify-write of [ocr] under the file's update lock, so keys written together land in
// one rename and a key another process or thread saved in between is read again and kept.
bool WriteOcrKeys(const std::filesystem::path& path, std::initializer_list<SettingsValue> values) {
    if (const std::optional<std::string> failure = UpdateSettingsFile(path, kOcrSection, values)) {
        return SaveFailed(path, *failure);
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
