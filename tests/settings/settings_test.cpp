#include "settings/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
