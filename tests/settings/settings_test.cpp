#include "settings/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/text_codec.h"
#include "codec/utf16_text.h"
#include "settings/detail/ini_document.h"
#include "support/file_overrides.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

namespace fs = std::filesystem;
using test::GiveUpFileOverrides;
using test::PermissionBits;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class SettingsTest : public testing::Test {
protected:
    SettingsTest() {
        WriteBytes(m_dir.path() / "machine-id", "00112233445566778899aabbccddeeff\n");
        fs::create_directory(m_dir.path() / "program");
    }

    std::shared_ptr<const SecretProtector> Protector() const {
        return MakeSecretProtector((m_dir.path() / "config" / "secret.key").string(),
                                   (m_dir.path() / "machine-id").string());
    }
    Settings Make() const { return Settings(IniPath(), Protector()); }
    fs::path IniPath() const { return m_dir.path() / "program" / "ZOzoz.ini"; }
    std::optional<std::string> Stored(const char* section, const char* key) const {
        return IniDocument(ReadBytes(IniPath())).Get(section, key);
    }

    TempDir m_dir;
};

TEST_F(SettingsTest, MissingFileLoadsEmptyAndCreatesNothing) {
    Settings settings = Make();
    settings.LoadSettings();
    EXPECT_EQ(settings.apiKey(), "");
    EXPECT_EQ(settings.secretKey(), "");
    EXPECT_EQ(settings.accessToken(), "");
    EXPECT_EQ(settings.endpoints().baidu, "");
    EXPECT_EQ(settings.endpoints().paddle, "");
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "program"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "config"));
}

TEST_F(SettingsTest, FirstSaveCreatesOcrSectionWithSealedSecret) {
    Settings settings = Make();
    settings.LoadSettings();
    ASSERT_TRUE(settings.SaveSettings("api-key", "secret-key"));

    const std::string file = ReadBytes(IniPath());
    EXPECT_TRUE(file.starts_with("[ocr]\r\nAK=api-key\r\nSK=")) << file;
    EXPECT_TRUE(file.ends_with("\r\n"));
    EXPECT_EQ(file.find("secret-key"), std::string::npos) << "Secret Key stored in the clear";

    Settings reloaded = Make();
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.apiKey(), "api-key");
    EXPECT_EQ(reloaded.secretKey(), "secret-key");
    EXPECT_EQ(reloaded.accessToken(), "");
}

TEST_F(SettingsTest, EmptyEditsWriteEmptyValues) {
    Settings settings = Make();
    ASSERT_TRUE(settings.SaveSettings("", ""));
    EXPECT_EQ(ReadBytes(IniPath()), "[ocr]\r\nAK=\r\nSK=\r\n");
    settings.LoadSettings();
    EXPECT_EQ(settings.apiKey(), "");
    EXPECT_EQ(settings.secretKey(), "");
}

TEST_F(SettingsTest, TokenFirstThenKeysKeepsWriteOrder) {
    Settings settings = Make();
    ASSERT_TRUE(settings.SaveAccessToken("token"));
    ASSERT_TRUE(settings.SaveSettings("ak", "sk"));
    const std::string file = ReadBytes(IniPath());
    const std::size_t at = file.find("\r\nAT=");
    const std::size_t ak = file.find("\r\nAK=ak\r\n");
    const std::size_t sk = file.find("\r\nSK=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, ak);
    EXPECT_LT(ak, sk);
    EXPECT_EQ(file.find("token"), std::string::npos) << "token stored in the clear";

    Settings reloaded = Make();
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.accessToken(), "token");
    EXPECT_EQ(reloaded.apiKey(), "ak");
    EXPECT_EQ(reloaded.secretKey(), "sk");
}

TEST_F(SettingsTest, PlainValuesAndEndpointsAreRead) {
    WriteBytes(IniPath(),
               "[OCR]\r\nak = \"plain ak\"\r\nsk=plain-sk\r\nat='plain-at'\r\n"
               "[Endpoints]\r\nBaidu=http://127.0.0.1:8081\r\npaddle = http://127.0.0.1:8082 \r\n");
    Settings settings = Make();
    settings.LoadSettings();
    EXPECT_EQ(settings.apiKey(), "plain ak");
    EXPECT_EQ(settings.secretKey(), "plain-sk");
    EXPECT_EQ(settings.accessToken(), "plain-at");
    EXPECT_EQ(settings.endpoints().baidu, "http://127.0.0.1:8081");
    EXPECT_EQ(settings.endpoints().paddle, "http://127.0.0.1:8082");
}

TEST_F(SettingsTest, OfflineEngineOptionsAreRead) {
    WriteBytes(IniPath(),
               "[ocr]\r\nAK=a\r\n[Options]\r\nlocalengine = tesseract\r\n"
               "LocalLanguages=chi_tra+jpn\r\n");
    Settings settings = Make();
    settings.LoadSettings();
    EXPECT_EQ(settings.localEngine().engine, "tesseract");
    EXPECT_EQ(settings.localEngine().languages, "chi_tra+jpn");
    WriteBytes(IniPath(), "[ocr]\r\nAK=a\r\n");
    settings.LoadSettings();
    EXPECT_EQ(settings.localEngine().engine, "");
    EXPECT_EQ(settings.localEngine().languages, "");
}

TEST_F(SettingsTest, SecretOfAnotherUserReadsEmpty) {
    ASSERT_TRUE(Make().SaveSettings("ak", "sk"));
    Settings other(IniPath(), MakeSecretProtector((m_dir.path() / "other" / "secret.key").string(),
                                                  (m_dir.path() / "machine-id").string()));
    other.LoadSettings();
    EXPECT_EQ(other.apiKey(), "ak");
    EXPECT_EQ(other.secretKey(), "");
}

TEST_F(SettingsTest, SavesKeepTheRestOfTheFile) {
    const std::string head = "; hand-made\r\n[endpoints]\r\nbaidu=http://127.0.0.1:1\r\n\r\n";
    const std::string tail = "\r\n[other]\nkeep=me\n";
    WriteBytes(IniPath(), head + "[ocr]\r\nAK=old\r\nXX=unknown\r\n" + tail);
    Settings settings = Make();
    ASSERT_TRUE(settings.SaveSettings("new", "sk"));
    ASSERT_TRUE(settings.SaveAccessToken("at"));

    const std::string file = ReadBytes(IniPath());
    EXPECT_TRUE(file.starts_with(head + "[ocr]\r\nAK=new\r\nXX=unknown\r\nSK=")) << file;
    EXPECT_TRUE(file.ends_with(tail)) << file;
    EXPECT_EQ(Stored("endpoints", "baidu"), "http://127.0.0.1:1");
    EXPECT_FALSE(Stored("endpoints", "paddle").has_value()) << "endpoints are never written";
}

TEST_F(SettingsTest, FailedWritesReportFalseAndKeepOldFile) {
    Settings missingFolder(m_dir.path() / "none" / "ZOzoz.ini", Protector());
    EXPECT_FALSE(missingFolder.SaveSettings("ak", "sk"));
    EXPECT_FALSE(missingFolder.SaveAccessToken("at"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "none"));

    fs::create_directory(IniPath());
    Settings directory = Make();
    EXPECT_FALSE(directory.SaveSettings("ak", "sk"));
    EXPECT_FALSE(directory.SaveAccessToken("at"));
    EXPECT_TRUE(fs::is_directory(IniPath()));
    EXPECT_TRUE(fs::is_empty(IniPath()));
}

TEST_F(SettingsTest, ApiKeyThatWouldAddLinesIsNotWritten) {
    const std::string before = "[ocr]\r\nAK=old\r\n";
    WriteBytes(IniPath(), before);
    Settings settings = Make();
    EXPECT_FALSE(settings.SaveSettings("x\r\n[endpoints]\r\nbaidu=http://elsewhere", "sk"));
    EXPECT_EQ(ReadBytes(IniPath()), before);
}

TEST_F(SettingsTest, UnusableKeyFileKeepsSecretOutOfTheFile) {
    WriteBytes(m_dir.path() / "blocker", "x");
    Settings settings(IniPath(), MakeSecretProtector((m_dir.path() / "blocker" / "k").string(),
                                                     (m_dir.path() / "machine-id").string()));
    EXPECT_FALSE(settings.SaveSettings("ak", "secret-key"));
    EXPECT_FALSE(settings.SaveAccessToken("token"));
    EXPECT_FALSE(fs::exists(IniPath()));
}

// The Baidu worker saves the token while the GUI thread may save the keys; neither may undo the
// other's write.
TEST_F(SettingsTest, ConcurrentSavesNeverLoseAKey) {
    Settings settings = Make();
    constexpr int kRounds = 40;
    bool tokensOk = true;
    bool keysOk = true;
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            tokensOk = settings.SaveAccessToken("token-" + std::to_string(i)) && tokensOk;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        keysOk =
            settings.SaveSettings("ak-" + std::to_string(i), "sk-" + std::to_string(i)) && keysOk;
    }
    worker.join();
    EXPECT_TRUE(tokensOk);
    EXPECT_TRUE(keysOk);

    Settings reloaded = Make();
    reloaded.LoadSettings();
    const std::string last = std::to_string(kRounds - 1);
    EXPECT_EQ(reloaded.accessToken(), "token-" + last);
    EXPECT_EQ(reloaded.apiKey(), "ak-" + last);
    EXPECT_EQ(reloaded.secretKey(), "sk-" + last);
}

// What a Windows editor's "Unicode" option writes: UTF-16LE after a byte-order mark. It reads
// like any other file and stays UTF-16LE, every character of it kept, when a save rewrites it.
TEST_F(SettingsTest, Utf16FileIsReadAndWrittenBackInUtf16) {
    const std::string mark = "\xFF\xFE";
    const std::string before =
        "; 备注 한국어 😀\r\n[ocr]\r\nAK=旧的键\r\n[endpoints]\r\nbaidu=http://x\r\n";
    WriteBytes(IniPath(), mark + Utf8ToUtf16Le(before));

    Settings settings = Make();
    settings.LoadSettings();
    EXPECT_EQ(settings.apiKey(), Utf8ToAnsi("旧的键"));
    EXPECT_EQ(settings.endpoints().baidu, "http://x");

    ASSERT_TRUE(settings.SaveSettings(Utf8ToAnsi("新键"), "secret"));
    ASSERT_TRUE(settings.SaveAccessToken("token"));
    const std::string after = ReadBytes(IniPath());
    ASSERT_TRUE(after.starts_with(mark));
    const std::string text = Utf16LeToUtf8(std::string_view(after).substr(2));
    EXPECT_TRUE(text.starts_with("; 备注 한국어 😀\r\n[ocr]\r\nAK=新键\r\nSK=")) << text;
    EXPECT_NE(text.find("\r\nAT="), std::string::npos) << text;
    EXPECT_NE(text.find("[endpoints]\r\nbaidu=http://x\r\n"), std::string::npos) << text;

    Settings reloaded = Make();
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.apiKey(), Utf8ToAnsi("新键"));
    EXPECT_EQ(reloaded.secretKey(), "secret");
    EXPECT_EQ(reloaded.accessToken(), "token");
}

// A FIFO would block an open for reading until a writer comes; it is refused instead, and
// neither loading nor saving waits for it or replaces it.
TEST_F(SettingsTest, FifoInPlaceOfTheFileIsRefused) {
    ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
    Settings settings = Make();
    settings.LoadSettings();
    EXPECT_TRUE(settings.apiKey().empty());
    EXPECT_FALSE(settings.SaveSettings("ak", "sk"));
    EXPECT_FALSE(settings.SaveAccessToken("token"));
    EXPECT_TRUE(fs::is_fifo(IniPath()));
}

// A save killed between writing its temporary file and the rename leaves that file behind; the
// next save removes it, and nothing else that looks alike.
TEST_F(SettingsTest, NextSaveRemovesTemporariesOfAKilledSave) {
    WriteBytes(IniPath(), "[ocr]\r\nAK=old\r\n");
    const fs::path folder = IniPath().parent_path();
    for (const char* name : {".ZOzoz.ini.a1B2c3", ".ZOzoz.ini.XyZ789"}) {
        WriteBytes(folder / name, "[ocr]\r\nAK=half");
    }
    for (const char* name : {".ZOzoz.ini.lock", ".ZOzoz.ini.toolong", "ZOzoz.ini.a1B2c3"}) {
        WriteBytes(folder / name, "keep");
    }
    ASSERT_TRUE(Make().SaveAccessToken("token"));
    EXPECT_FALSE(fs::exists(folder / ".ZOzoz.ini.a1B2c3"));
    EXPECT_FALSE(fs::exists(folder / ".ZOzoz.ini.XyZ789"));
    EXPECT_TRUE(fs::exists(folder / ".ZOzoz.ini.toolong"));
    EXPECT_TRUE(fs::exists(folder / "ZOzoz.ini.a1B2c3"));
}

// Without a home folder there is no place for the per-user key: the secret is not sealed, and no
// key appears in whatever folder the program was started from.
TEST_F(SettingsTest, WithoutAHomeFolderNoKeyIsMadeInTheWorkingDirectory) {
    const fs::path work = m_dir.path() / "work";
    fs::create_directory(work);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    for (const char* keyFile : {"", "secret.key"}) {
        Settings settings(IniPath(),
                          MakeSecretProtector(keyFile, (m_dir.path() / "machine-id").string()));
        EXPECT_FALSE(settings.SaveSettings("ak", "secret")) << keyFile;
        EXPECT_FALSE(settings.SaveAccessToken("token")) << keyFile;
    }
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_FALSE(fs::exists(IniPath()));
    fs::current_path(before);
}

TEST_F(SettingsTest, LongValueReadsWhole) {
    const std::string longKey(3000, 'k');
    ASSERT_TRUE(Make().SaveSettings(longKey, longKey));
    Settings reloaded = Make();
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.apiKey(), longKey);
    EXPECT_EQ(reloaded.secretKey(), longKey);
}

}  // namespace
}  // namespace quillorn
