#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillorn {

enum class FileReadStatus { kRead, kMissing, kFailed };

struct FileReadResult {
    FileReadStatus status = FileReadStatus::kFailed;
    std::string bytes;
};

// The whole file. kMissing only when no file of that name exists; a file that exists but cannot be
// read is kFailed, so that a caller never mistakes it for an empty file and writes over it. So is
// anything but a regular file (a FIFO, a device), which is never opened in a way that could block.
FileReadResult ReadWholeFile(const std::filesystem::path& path);

// Replaces the file's contents so that a crash leaves either the old or the new file, never a
// truncated one: the bytes go to a temporary file in the same folder, which is flushed and then
// renamed over the old one. The old file's permission bits are kept; a new file is private to the
// user; a file this process may not write is not replaced. A symbolic link is followed, so the file
// it points at is replaced. False on any failure, and the old file is then untouched.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// An exclusive advisory lock on a lock file beside `path` (".<name>.lock" in the folder of the file
// a symbolic link points at), held for one read-modify-write so that two processes saving at once
// never lose each other's keys. Advisory: only savers that take it are kept out. Windows fills it
// with LockFileEx on the same lock file.
class FileUpdateLock {
public:
    // Waits up to `patience` for a lock another process holds; held() says whether it was got.
    explicit FileUpdateLock(const std::filesystem::path& path,
                            std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

    bool held() const;

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

// Removes what saves of `path` killed half-way left behind: the temporary files WriteFileAtomically
// makes beside it. Call only while holding the FileUpdateLock, when no save can be writing one.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// Creates the folder and any missing parents with permissions 0700; folders that exist already are
// left as they are. True when the folder exists afterwards.
bool CreatePrivateDirectories(const std::filesystem::path& folder);

// Whether a new file could be created in the folder by this process.
bool IsWritableDirectory(const std::filesystem::path& folder);

}  // namespace quillorn
