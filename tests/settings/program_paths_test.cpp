#include "settings/program_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/file_overrides.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

namespace fs = std::filesystem;
using test::GiveUpFileOverrides;
using test::PermissionBits;
using test::TempDir;
using test::WriteBytes;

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
    const fs::path expected = fs::canonical(QUILLORN_BINARY_DIR "/tests/settings");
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
