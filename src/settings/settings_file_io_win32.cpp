// The settings file through the wide-character file functions, so that a program folder named in
// any script works whatever the system code page.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/detail/settings_file_io.h"
#include "settings/detail/settings_file_names.h"

namespace quillorn {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~FileHandle() { Close(); }

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (!valid()) {
            return true;
        }
        const bool closed = CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

constexpr std::wstring_view kTemporaryEnd = L".tmp";

// A name no other writer in this folder uses at the same moment: the process id and a counter.
std::wstring TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    return HiddenName(target, ".").wstring() + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1)) + std::wstring(kTemporaryEnd);
}

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path) {
    FileReadResult result;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        result.status = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                            ? FileReadStatus::kMissing
                            : FileReadStatus::kFailed;
        return result;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return result;
    }
    std::vector<char> chunk(std::size_t{64} * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            result.bytes.clear();
            return result;
        }
        if (got == 0) {
            break;
        }
        result.bytes.append(chunk.data(), got);
    }
    result.status = FileReadStatus::kRead;
    return result;
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path target = ResolveTarget(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool hadFile = attributes != INVALID_FILE_ATTRIBUTES;
    if (hadFile) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return false;
        }
        // A replace would get past a file the user made read-only, or one whose access list
        // refuses writing; a write in place would not, so neither does this one.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return false;
        }
        FileHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid()) {
            return false;
        }
    } else {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            return false;
        }
    }

    const std::filesystem::path temporary = folder / TemporaryName(target);
    FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    bool ok = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
    ok = file.Close() && ok;
    if (ok) {
        // ReplaceFileW keeps the old file's attributes and access list, as the POSIX side keeps
        // its permission bits; a move is the way for a new file and where replacing is refused.
        ok = (hadFile && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) ||
             MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
    }
    return ok;
}

bool CreatePrivateDirectories(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    // The folders are made under the user's own profile, whose access list they inherit.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

bool IsWritableDirectory(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    // Access lists, read-only media and redirected folders all answer one honest question: can a
    // file be made here? The probe is deleted when its handle closes.
    const std::filesystem::path probe =
        folder / (L"." + std::to_wstring(GetCurrentProcessId()) + L".quillorn-probe.tmp");
    FileHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

// Closing the lock file releases the lock.
struct FileUpdateLock::Native {
    FileHandle file{INVALID_HANDLE_VALUE};
};

FileUpdateLock::FileUpdateLock(const std::filesystem::path& path,
                               std::chrono::milliseconds patience)
    : m_native(std::make_unique<Native>()) {
    const std::filesystem::path target = ResolveTarget(path);
    const std::filesystem::path lockFile = target.parent_path() / HiddenName(target, ".lock");
    // Never through a link someone else planted.
    FileHandle file(CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) {
        return;
    }
    // A bounded wait keeps a hung process from hanging this one.
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        OVERLAPPED whole{};
        if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole)) {
            break;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= giveUp) {
            return;
        }
        Sleep(5);
    }
    m_native->file = std::move(file);
}

FileUpdateLock::~FileUpdateLock() = default;

bool FileUpdateLock::held() const {
    return m_native->file.valid();
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = ResolveTarget(path);
    const std::wstring prefix = HiddenName(target, ".").wstring();
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.size() > prefix.size() + kTemporaryEnd.size() && name.starts_with(prefix) &&
            name.ends_with(kTemporaryEnd) && entry.is_regular_file(error)) {
            DeleteFileW(entry.path().c_str());
        }
    }
}

}  // namespace quillorn
