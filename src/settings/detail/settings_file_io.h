#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillorn {

enum class FileReadStatus { kRead, kMissing, kFailed };

struct FileReadResult {
    FileReadStatus status = FileReadStatus::kFailed;
    std::string bytes;
};

// The whole file. kMissing only when no file of that name exists; a file that exists but cannot be
// read is kFailed, so that a caller never mistakes it for an empty file and writes over it.
FileReadResult ReadWholeFile(const std::filesystem::path& path);

// Replaces the file's contents so that a crash leaves either the old or the new file, never a
// truncated one: the bytes go to a temporary file in the same folder, which is flushed and then
// renamed over the old one. The old file's permission bits are kept; a new file is private to the
// user; a file this process may not write is not replaced. A symbolic link is followed, so the file
// it points at is replaced. False on any failure, and the old file is then untouched.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Creates the folder and any missing parents with permissions 0700; folders that exist already are
// left as they are. True when the folder exists afterwards.
bool CreatePrivateDirectories(const std::filesystem::path& folder);

// Whether a new file could be created in the folder by this process.
bool IsWritableDirectory(const std::filesystem::path& folder);

}  // namespace quillorn
