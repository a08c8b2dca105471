#include "settings/detail/settings_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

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

std::size_t EntryCount(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(ReadWholeFileTest, TellsMissingFromUnreadable) {
    TempDir dir;
    WriteBytes(dir.path() / "file", "bytes");
    fs::create_directory(dir.path() / "folder");

    const FileReadResult read = ReadWholeFile(dir.path() / "file");
    EXPECT_EQ(read.status, FileReadStatus::kRead);
    EXPECT_EQ(read.bytes, "bytes");
    EXPECT_EQ(ReadWholeFile(dir.path() / "none").status, FileReadStatus::kMissing);
    EXPECT_EQ(ReadWholeFile(dir.path() / "file" / "below").status, FileReadStatus::kMissing);
    // A folder where the file should be must not look like a missing file that may be created.
    EXPECT_EQ(ReadWholeFile(dir.path() / "folder").status, FileReadStatus::kFailed);
}

TEST(ReadWholeFileTest, UnreadableFileIsAFailure) {
    TempDir dir;
    const fs::path path = dir.path() / "secret";
    WriteBytes(path, "bytes");
    fs::permissions(path, fs::perms::none);
    GiveUpFileOverrides();
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop reads";
    }
    EXPECT_EQ(ReadWholeFile(path).status, FileReadStatus::kFailed);
}

TEST(WriteFileAtomicallyTest, NewFileIsPrivateAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path path = dir.path() / "ZOzoz.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "[ocr]\r\nAK=x\r\n"));
    EXPECT_EQ(ReadBytes(path), "[ocr]\r\nAK=x\r\n");
    EXPECT_EQ(PermissionBits(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteFileAtomicallyTest, KeepsPermissionBitsOfOldFile) {
    for (const fs::perms bits : {fs::perms(0644), fs::perms(0640), fs::perms(0604)}) {
        TempDir dir;
        const fs::path path = dir.path() / "ZOzoz.ini";
        WriteBytes(path, "old");
        fs::permissions(path, bits);
        ASSERT_TRUE(WriteFileAtomically(path, "new"));
        EXPECT_EQ(ReadBytes(path), "new");
        EXPECT_EQ(PermissionBits(path), bits);
    }
}

TEST(WriteFileAtomicallyTest, WritesThroughSymbolicLink) {
    TempDir dir;
    const fs::path real = dir.path() / "real.ini";
    const fs::path link = dir.path() / "ZOzoz.ini";
    WriteBytes(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "new");
}

TEST(WriteFileAtomicallyTest, MissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(WriteFileAtomically(dir.path() / "none" / "ZOzoz.ini", "x"));
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

TEST(WriteFileAtomicallyTest, DirectoryInPlaceOfFileFails) {
    TempDir dir;
    const fs::path path = dir.path() / "ZOzoz.ini";
    fs::create_directory(path);
    WriteBytes(path / "inside", "kept");
    EXPECT_FALSE(WriteFileAtomically(path, "x"));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(ReadBytes(path / "inside"), "kept");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

// A write cut short (here by the file size limit, which binds root as well) must leave the old
// file whole and no temporary file behind.
TEST(WriteFileAtomicallyTest, FailedWriteLeavesOldFileIntact) {
    TempDir dir;
    const fs::path path = dir.path() / "ZOzoz.ini";
    const std::string old = "[ocr]\r\nAK=old\r\n";
    WriteBytes(path, old);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WriteFileAtomically(path, std::string(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteFileAtomicallyTest, ReadOnlyFolderFailsAndKeepsOldFile) {
    TempDir dir;
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    WriteBytes(folder / "ZOzoz.ini", "old");
    fs::permissions(folder, fs::perms(0555));
    GiveUpFileOverrides();
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop writes";
    }
    EXPECT_FALSE(WriteFileAtomically(folder / "ZOzoz.ini", "new"));
    EXPECT_EQ(ReadBytes(folder / "ZOzoz.ini"), "old");
}

TEST(WriteFileAtomicallyTest, ReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const fs::path path = dir.path() / "ZOzoz.ini";
    WriteBytes(path, "old");
    fs::permissions(path, fs::perms(0444));
    GiveUpFileOverrides();
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop writes";
    }
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(CreatePrivateDirectoriesTest, NewFoldersAre0700WhateverTheUmask) {
    TempDir dir;
    const mode_t savedMask = ::umask(0);
    const fs::path nested = dir.path() / "a" / "b" / "c";
    const bool created = CreatePrivateDirectories(nested);
    ::umask(savedMask);
    ASSERT_TRUE(created);
    for (const fs::path& folder : {dir.path() / "a", dir.path() / "a" / "b", nested}) {
        EXPECT_EQ(PermissionBits(folder), fs::perms::owner_all) << folder;
    }
}

TEST(CreatePrivateDirectoriesTest, ExistingFolderKeepsItsBits) {
    TempDir dir;
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    EXPECT_TRUE(CreatePrivateDirectories(folder));
    EXPECT_EQ(PermissionBits(folder), fs::perms(0755));
}

TEST(CreatePrivateDirectoriesTest, FileInTheWayFails) {
    TempDir dir;
    WriteBytes(dir.path() / "file", "x");
    EXPECT_FALSE(CreatePrivateDirectories(dir.path() / "file" / "below"));
}

TEST(IsWritableDirectoryTest, OnlyExistingWritableFolders) {
    TempDir dir;
    WriteBytes(dir.path() / "file", "x");
    EXPECT_TRUE(IsWritableDirectory(dir.path()));
    EXPECT_FALSE(IsWritableDirectory(dir.path() / "none"));
    EXPECT_FALSE(IsWritableDirectory(dir.path() / "file"));
}

}  // namespace
}  // namespace quillorn
