#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

// The local socket by which a second start of the program reaches the running instance. It lies
// in a folder only the user can enter, and the instance also checks each peer's user id, so no
// other user can start captures or open files in this user's session. One instance per display:
// a capture must happen on the screen it was asked for.
std::filesystem::path InstanceSocketPath();

// Holds the right to be the running instance: an exclusive lock on a file beside the socket,
// kept for the life of the process. The socket file of a process that died is stale once its
// lock is gone, so the holder may remove it.
class InstanceLock {
public:
    InstanceLock() = default;
    explicit InstanceLock(int fd) : m_fd(fd) {}
    InstanceLock(InstanceLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class HandOverResult {
    kDelivered,   // the running instance took the request
    kNoInstance,  // nobody listens on the socket
    kFailed,      // an instance listens but did not take the request in time
};

// Sends the arguments to the instance listening on socketPath and waits for its receipt.
HandOverResult HandOverToInstance(const std::filesystem::path& socketPath,
                                  const std::vector<std::string>& arguments);

// Tries to become the running instance. False when another process holds the lock.
bool TryLockInstance(const std::filesystem::path& socketPath, InstanceLock& lock);

// The wire form of a request: a 4-byte little-endian length, then the arguments, each ended by
// a NUL byte (no argument can hold one).
std::string EncodeInstanceMessage(const std::vector<std::string>& arguments);
// The arguments of a complete message body (the bytes after the length).
std::vector<std::string> DecodeInstanceMessage(std::string_view body);
inline constexpr std::size_t kInstanceMessageLimit = std::size_t{64} * 1024;
// The one byte the instance answers once it has taken a request.
inline constexpr char kInstanceReceipt = '\x06';

// Whether the process at the other end of a connected local socket runs as this user.
bool IsPeerSameUser(int socketFd);

}  // namespace quillorn
