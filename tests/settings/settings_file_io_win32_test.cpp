// The settings file through the wide-character file functions: whole reads that tell a missing
// file from an unreadable one, atomic replaces that leave nothing behind, and the file's place.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "settings/detail/settings_file_io.h"
#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"

namespace quillorn {
namespace {

namespace fs = std::filesystem;

class SettingsFileIoWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // A folder name outside the system code page, so every call must take the wide path.
        m_folder = fs::temp_directory_path() /
                   (L"quillorn-\u8BBE\u7F6E-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(seed()));
        ASSERT_TRUE(fs::create_directories(m_folder));
    }
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::size_t EntriesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    fs::path m_folder;
};

TEST_F(SettingsFileIoWin32Test, ReadTellsMissingFromUnreadable) {
    EXPECT_EQ(ReadWholeFile(m_folder / L"ZOzoz.ini").status, FileReadStatus::kMissing);
    EXPECT_EQ(ReadWholeFile(m_folder / L"no-folder" / L"ZOzoz.ini").status,
              FileReadStatus::kMissing);
    fs::create_directory(m_folder / L"folder.ini");
    EXPECT_EQ(ReadWholeFile(m_folder / L"folder.ini").status, FileReadStatus::kFailed);

    const std::string bytes("[ocr]\r\nAK=\xD6\xD0\0x\n", 15);
    Write(m_folder / L"ZOzoz.ini", bytes);
    const FileReadResult read = ReadWholeFile(m_folder / L"ZOzoz.ini");
    EXPECT_EQ(read.status, FileReadStatus::kRead);
    EXPECT_EQ(read.bytes, bytes);
}

TEST_F(SettingsFileIoWin32Test, WritesCreateAndReplaceLeavingNothingBehind) {
    const fs::path path = m_folder / L"ZOzoz.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "[ocr]\r\nAK=1\r\n"));
    EXPECT_EQ(Read(path), "[ocr]\r\nAK=1\r\n");
    const std::string large(3 * 1024 * 1024 + 7, 'z');
    ASSERT_TRUE(WriteFileAtomically(path, large));
    EXPECT_EQ(Read(path), large);
    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(SettingsFileIoWin32Test, RefusedWritesLeaveTheOldFile) {
    const fs::path readOnly = m_folder / L"read-only.ini";
    Write(readOnly, "old");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteFileAtomically(readOnly, "new"));
    EXPECT_EQ(Read(readOnly), "old");

    fs::create_directory(m_folder / L"folder.ini");
    EXPECT_FALSE(WriteFileAtomically(m_folder / L"folder.ini", "new"));
    EXPECT_FALSE(WriteFileAtomically(m_folder / L"missing" / L"ZOzoz.ini", "new"));
    EXPECT_EQ(EntriesInFolder(), 2u);
}

// One save at a time: a second lock waits while the first is held and gets it once it is gone;
// the leftovers of a killed save are removed under it, and nothing else.
TEST_F(SettingsFileIoWin32Test, UpdateLockKeepsSavesApartAndStaleTemporariesGo) {
    const fs::path ini = m_folder / L"ZOzoz.ini";
    {
        const FileUpdateLock first(ini);
        ASSERT_TRUE(first.held());
        const FileUpdateLock second(ini, std::chrono::milliseconds(100));
        EXPECT_FALSE(second.held());
    }
    const FileUpdateLock again(ini, std::chrono::milliseconds(100));
    EXPECT_TRUE(again.held());

    for (const wchar_t* name : {L".ZOzoz.ini.4242.0.tmp", L"keep.tmp", L".other.ini.1.0.tmp"}) {
        std::ofstream(m_folder / name) << "x";
    }
    RemoveStaleTemporaries(ini);
    EXPECT_FALSE(fs::exists(m_folder / L".ZOzoz.ini.4242.0.tmp"));
    EXPECT_TRUE(fs::exists(m_folder / L"keep.tmp"));
    EXPECT_TRUE(fs::exists(m_folder / L".other.ini.1.0.tmp"));
}

// The settings object over these files: keys saved under the lock, the secret sealed, and both
// read back by a fresh object.
TEST_F(SettingsFileIoWin32Test, SavedKeysAndTokenReadBack) {
    const fs::path ini = m_folder / L"ZOzoz.ini";
    Settings saved(ini, MakeSecretProtector({}));
    ASSERT_TRUE(saved.SaveSettings("api-key", "secret-key"));
    ASSERT_TRUE(saved.SaveAccessToken("token-value"));
    EXPECT_EQ(Read(ini).find("secret-key"), std::string::npos) << "the secret was stored in clear";
    Settings loaded(ini, MakeSecretProtector({}));
    loaded.LoadSettings();
    EXPECT_EQ(loaded.apiKey(), "api-key");
    EXPECT_EQ(loaded.secretKey(), "secret-key");
    EXPECT_EQ(loaded.accessToken(), "token-value");
}

TEST_F(SettingsFileIoWin32Test, FoldersAreMadeAndProbedWithoutATrace) {
    const fs::path nested = m_folder / L"a" / L"b";
    EXPECT_TRUE(CreatePrivateDirectories(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(CreatePrivateDirectories(nested));
    EXPECT_FALSE(CreatePrivateDirectories({}));

    EXPECT_TRUE(IsWritableDirectory(nested));
    EXPECT_FALSE(IsWritableDirectory(m_folder / L"missing"));
    EXPECT_TRUE(fs::is_empty(nested));
}

TEST_F(SettingsFileIoWin32Test, SettingsFileSitsBesideTheProgramElseInTheUserFolder) {
    const fs::path program = ProgramDirectory();
    EXPECT_TRUE(fs::exists(program / L"settings_platform_test.exe")) << program;

    const fs::path config = UserConfigDirectory();
    EXPECT_EQ(config.filename(), L"Quillorn");
    EXPECT_TRUE(fs::is_directory(config.parent_path())) << config;

    EXPECT_EQ(SettingsPath(m_folder, m_folder / L"user"), m_folder / L"ZOzoz.ini");
    // A program folder that cannot take the file sends it to the user's folder, made on the way.
    const fs::path user = m_folder / L"user" / L"Quillorn";
    EXPECT_EQ(SettingsPath(m_folder / L"gone", user), user / L"ZOzoz.ini");
    EXPECT_TRUE(fs::is_directory(user));
}

}  // namespace
}  // namespace quillorn
