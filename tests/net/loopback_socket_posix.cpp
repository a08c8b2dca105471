#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.h"

namespace quillorn::test {

LoopbackSocket ListenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return fd;
}

LoopbackSocket AcceptConnection(LoopbackSocket listener) {
    const int fd = accept(static_cast<int>(listener), nullptr, nullptr);
    return fd < 0 ? kNoSocket : fd;
}

bool WaitReadable(LoopbackSocket socket, int timeoutMs) {
    pollfd entry{static_cast<int>(socket), POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

long Receive(LoopbackSocket socket, char* buffer, std::size_t size) {
    return recv(static_cast<int>(socket), buffer, size, 0);
}

void SendAll(LoopbackSocket socket, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written =
            send(static_cast<int>(socket), bytes + done, size - done, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void CloseSocket(LoopbackSocket socket) {
    close(static_cast<int>(socket));
}

}  // namespace quillorn::test
