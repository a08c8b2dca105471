#include "app/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "logging/log.h"

namespace quillorn {
namespace {

// Long enough for a busy instance to answer; short enough that a hung one does not hold up a
// keyboard shortcut for long.
constexpr int kReceiptTimeoutMs = 3000;

void LogInstance(LogLevel level, const std::string& text) {
    Log(LogCategory::kDesktop, level, "single instance: " + text);
}

// A folder of this user only: it exists (made 0700 when missing), is no symbolic link, belongs
// to this user and lets nobody else in.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

std::string DisplayTag() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string display = wayland != nullptr && *wayland != '\0' ? std::string("wayland-") + wayland
                          : x11 != nullptr                       ? std::string("x11-") + x11
                                                                 : std::string("none");
    for (char& c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    return display;
}

bool FillAddress(const std::filesystem::path& socketPath, sockaddr_un& address) {
    const std::string path = socketPath.string();
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::filesystem::path InstanceSocketPath() {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        folder = std::filesystem::path(runtime) / "quillorn";
    } else {
        folder =
            std::filesystem::temp_directory_path() / ("quillorn-" + std::to_string(::getuid()));
    }
    if (!IsPrivateFolder(folder)) {
        LogInstance(LogLevel::kWarning, "no private folder for the socket at " + folder.string() +
                                            "; every start runs on its own");
        return {};
    }
    std::filesystem::path socket = folder / (DisplayTag() + ".socket");
    sockaddr_un address{};
    if (!FillAddress(socket, address)) {
        LogInstance(LogLevel::kWarning, "socket path too long: " + socket.string());
        return {};
    }
    return socket;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool TryLockInstance(const std::filesystem::path& socketPath, InstanceLock& lock) {
    const std::string lockPath = socketPath.string() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock = InstanceLock(fd);
    return true;
}

HandOverResult HandOverToInstance(const std::filesystem::path& socketPath,
                                  const std::vector<std::string>& arguments) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        return HandOverResult::kNoInstance;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return HandOverResult::kNoInstance;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // No socket file, or one left by a process that has died.
        return errno == ENOENT || errno == ECONNREFUSED ? HandOverResult::kNoInstance
                                                        : HandOverResult::kFailed;
    }
    if (!WriteAll(fd, EncodeInstanceMessage(arguments))) {
        return HandOverResult::kFailed;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiptTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return HandOverResult::kFailed;
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return HandOverResult::kFailed;
        }
        char receipt = 0;
        const ssize_t got = ::recv(fd, &receipt, 1, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got == 1 && receipt == kInstanceReceipt ? HandOverResult::kDelivered
                                                       : HandOverResult::kFailed;
    }
}

std::string EncodeInstanceMessage(const std::vector<std::string>& arguments) {
    std::string body;
    for (const std::string& argument : arguments) {
        body += argument;
        body += '\0';
    }
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string message(4, '\0');
    for (int i = 0; i < 4; ++i) {
        message[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    return message + body;
}

std::vector<std::string> DecodeInstanceMessage(std::string_view body) {
    std::vector<std::string> arguments;
    while (!body.empty()) {
        const std::size_t end = body.find('\0');
        if (end == std::string_view::npos) {
            // An argument without its end: the message is cut, take nothing from it.
            return {};
        }
        arguments.emplace_back(body.substr(0, end));
        body.remove_prefix(end + 1);
    }
    return arguments;
}

bool IsPeerSameUser(int socketFd) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof(peer) && peer.uid == ::getuid();
}

}  // namespace quillorn
