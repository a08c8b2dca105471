#include <winsock2.h>
// winsock2.h first: the other network headers build on it.
#include <windows.h>
#include <ws2tcpip.h>

#include <mutex>

#include "loopback_socket.h"

namespace quillorn::test {
namespace {

void StartWinsockOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET Native(LoopbackSocket socket) {
    return static_cast<SOCKET>(socket);
}

}  // namespace

LoopbackSocket ListenOnLoopback(int& port) {
    StartWinsockOnce();
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (fd == INVALID_SOCKET || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd != INVALID_SOCKET) {
            closesocket(fd);
        }
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return static_cast<LoopbackSocket>(fd);
}

LoopbackSocket AcceptConnection(LoopbackSocket listener) {
    const SOCKET fd = accept(Native(listener), nullptr, nullptr);
    if (fd == INVALID_SOCKET) {
        return kNoSocket;
    }
    // WinHTTP under Wine may keep a refused reply's connection open for a while without reading:
    // a peer that takes nothing for five seconds counts as gone, so the server never blocks.
    const DWORD sendTimeoutMs = 5000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeoutMs),
               sizeof(sendTimeoutMs));
    return static_cast<LoopbackSocket>(fd);
}

bool WaitReadable(LoopbackSocket socket, int timeoutMs) {
    WSAPOLLFD entry{Native(socket), POLLRDNORM, 0};
    return WSAPoll(&entry, 1, timeoutMs) > 0;
}

long Receive(LoopbackSocket socket, char* buffer, std::size_t size) {
    return recv(Native(socket), buffer, static_cast<int>(size), 0);
}

void SendAll(LoopbackSocket socket, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 20));
        const int written = send(Native(socket), bytes + done, chunk, 0);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void CloseSocket(LoopbackSocket socket) {
    closesocket(Native(socket));
}

}  // namespace quillorn::test
