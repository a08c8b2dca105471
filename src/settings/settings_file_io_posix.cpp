#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "settings/detail/posix_file.h"
#include "settings/detail/settings_file_io.h"
#include "settings/detail/settings_file_names.h"

namespace quillorn {
namespace {

// The prefix of the temporary files of a save: ".<name>.", then six characters of mkostemp.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    return HiddenName(target, ".").string();
}

constexpr std::size_t kTemporarySuffixLength = 6;

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path) {
    FileReadResult result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

    std::string hiddenName = TemporaryPrefix(target);
    hiddenName.append(kTemporarySuffixLength, 'X');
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

// Closing the lock file releases the lock.
struct FileUpdateLock::Native {
    FileDescriptor fd;
    explicit Native(int descriptor) : fd(descriptor) {}
};

FileUpdateLock::FileUpdateLock(const std::filesystem::path& path,
                               std::chrono::milliseconds patience)
    : m_native(std::make_unique<Native>(-1)) {
    const std::filesystem::path target = ResolveTarget(path);
    const std::filesystem::path lockFile = target.parent_path() / HiddenName(target, ".lock");
    // Never through a link someone else planted, never a FIFO.
    FileDescriptor fd(::open(lockFile.c_str(),
                             O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                             S_IRUSR | S_IWUSR));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    // flock locks belong to the open file, so they also keep apart two saves of one process that
    // opened the lock file each; a bounded wait keeps a hung process from hanging this one.
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= giveUp) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_native = std::make_unique<Native>(fd.release());
}

FileUpdateLock::~FileUpdateLock() = default;

bool FileUpdateLock::held() const {
    return m_native->fd.valid();
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = ResolveTarget(path);
    const std::string prefix = TemporaryPrefix(target);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
            ::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlink(entry.path().c_str());
        }
    }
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
