#include "app/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ini_document.h"
#include "file_overrides.h"
#include "temp_dir.h"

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

class SettingsPathTest : public testing::Test {
protected:
    fs::path Program() const { return m_dir.path() / "program"; }
    fs::path Config() const { return m_dir.path() / "home" / ".config" / "quillorn"; }
    TempDir m_dir;
};

TEST_F(SettingsPathTest, WritableProgramFolderIsUsed) {
    fs::create_directory(Program());
    EXPECT_EQ(SettingsPath(Program(), Config()), Program() / "ZOzoz.ini");
    EXPECT_FALSE(fs::exists(Config()));
}

TEST_F(SettingsPathTest, ReadOnlyProgramFolderFallsBackToPrivateConfigFolder) {
    fs::create_directory(Program());
    fs::permissions(Program(), fs::perms(0555));
    GiveUpFileOverrides();
    if (::faccessat(AT_FDCWD, Program().c_str(), W_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop writes";
    }
    EXPECT_EQ(SettingsPath(Program(), Config()), Config() / "ZOzoz.ini");
    EXPECT_EQ(PermissionBits(Config()), fs::perms::owner_all);
}

// Holds for root too: a folder that is not there cannot take a new file.
TEST_F(SettingsPathTest, UnusableProgramFolderFallsBack) {
    EXPECT_EQ(SettingsPath(Program(), Config()), Config() / "ZOzoz.ini");
    EXPECT_EQ(PermissionBits(Config()), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(Config() / "ZOzoz.ini"));
}

TEST_F(SettingsPathTest, ExistingFileInReadOnlyFolderIsKept) {
    fs::create_directory(Program());
    WriteBytes(Program() / "ZOzoz.ini", "[ocr]\r\nAK=a\r\n");
    fs::permissions(Program(), fs::perms(0555));
    EXPECT_EQ(SettingsPath(Program(), Config()), Program() / "ZOzoz.ini");
    EXPECT_FALSE(fs::exists(Config()));
}

TEST(ProgramDirectoryTest, IsTheExecutablesFolderWhateverTheWorkingDirectory) {
    const fs::path expected = fs::canonical(QUILLORN_BINARY_DIR "/tests/app");
    EXPECT_EQ(ProgramDirectory(), expected);
    TempDir elsewhere;
    const fs::path saved = fs::current_path();
    fs::current_path(elsewhere.path());
    const fs::path fromElsewhere = ProgramDirectory();
    fs::current_path(saved);
    EXPECT_EQ(fromElsewhere, expected);
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserConfigDirectoryTest, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/config", "/xdg/config/quillorn"},
        {"relative/config", "/home/someone/.config/quillorn"},
        {"", "/home/someone/.config/quillorn"},
        {nullptr, "/home/someone/.config/quillorn"},
    };
    const ScopedEnv home("HOME", "/home/someone");
    for (const Case& c : cases) {
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(UserConfigDirectory(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace
}  // namespace quillorn
