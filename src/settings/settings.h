#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "codec/byte_buffer.h"
#include "settings/secret_protector.h"

namespace quillorn {

// Replacement base addresses from the optional [endpoints] section; empty means the built-in one.
struct ServiceEndpoints {
    AnsiText baidu;
    AnsiText paddle;
};

// The offline engine chosen in the optional [options] section: LocalEngine ("ppocr" or
// "tesseract"; empty: PP-OCR when its models are installed) and LocalLanguages (Tesseract's
// language list, "+"-separated; empty: Chinese and English).
struct LocalEngineSetting {
    AnsiText engine;
    AnsiText languages;
};

// The file ZOzoz.ini of the program folder: the credentials, the last access token and the
// optional service addresses. Reads happen once in LoadSettings; each save rewrites only its keys.
class Settings {
public:
    Settings(std::filesystem::path path, std::shared_ptr<const SecretProtector> protector);

    const std::filesystem::path& path() const { return m_path; }

    // Reads AK, SK and AT of [ocr] (SK and AT unprotected), the [endpoints] keys and the offline
    // engine's keys of [options].
    void LoadSettings();
    // Writes AK, then SK protected. Returns false when the file could not be written.
    bool SaveSettings(const AnsiText& apiKey, const AnsiText& secretKey);
    // Writes AT protected; callable from a worker thread.
    bool SaveAccessToken(const AnsiText& accessToken);
    // Replaces the token in memory only: a refresh that yields no token forces the next run to
    // ask again, while the file keeps the last good one.
    void SetAccessToken(const AnsiText& accessToken);

    AnsiText apiKey() const;
    AnsiText secretKey() const;
    AnsiText accessToken() const;
    ServiceEndpoints endpoints() const;
    LocalEngineSetting localEngine() const;

private:
    std::filesystem::path m_path;
    std::shared_ptr<const SecretProtector> m_protector;
    mutable std::mutex m_mutex;
    AnsiText m_apiKey;
    AnsiText m_secretKey;
    AnsiText m_accessToken;
    ServiceEndpoints m_endpoints;
    LocalEngineSetting m_localEngine;
};

}  // namespace quillorn
