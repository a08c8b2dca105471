#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "settings/detail/posix_file.h"
#include "settings/detail/settings_file_io.h"

namespace quillorn {
namespace {

// The file a write should replace: the target of a symbolic link rather than the link itself, so
// that a settings file kept elsewhere through a link stays there.
std::filesystem::path ResolveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path) {
    FileReadResult result;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? FileReadStatus::kMissing
                                                              : FileReadStatus::kFailed;
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    if (!ReadAll(file.get(), result.bytes, result.bytes.max_size())) {
        return result;
    }
    result.status = FileReadStatus::kRead;
    return result;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path target = ResolveTarget(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile) {
        if (!S_ISREG(old.st_mode)) {
            return false;
        }
        // Replacing by rename would get past a file the user made read-only; a write in place
        // would not, so neither does this one.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return false;
        }
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }

    std::string hiddenName = ".";
    hiddenName += target.filename().string();
    hiddenName += ".XXXXXX";
    std::string temporary = (folder / hiddenName).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    bool ok = WriteAll(file.get(), bytes.data(), bytes.size()) && ::fchmod(file.get(), mode) == 0;
    if (ok && hadFile && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keep the owner when an administrator saves someone else's file; failing to is harmless.
        [[maybe_unused]] const int ignored = ::fchown(file.get(), old.st_uid, old.st_gid);
    }
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the new contents are already complete either way.
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.valid()) {
        ::fsync(folderFd.get());
    }
    return true;
}

bool CreatePrivateDirectories(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), S_IRWXU) == 0) {
            // mkdir is subject to the umask; the folder must end up exactly 0700.
            ::chmod(partial.c_str(), S_IRWXU);
        }
    }
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

bool IsWritableDirectory(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace quillorn
