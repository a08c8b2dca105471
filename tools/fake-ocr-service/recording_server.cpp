#include "recording_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace quillorn::fake {

namespace {

thread_local RawConnection* t_current = nullptr;

// A peer that stops sending for this long is given up, so a stuck client cannot hold a worker.
constexpr int kIdleMilliseconds = 10000;

bool WaitFor(int socket, short events) {
    pollfd entry{socket, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, kIdleMilliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void AddressOf(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int rc = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                        : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    if (rc != 0 || address.ss_family != AF_INET) {
        return;
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(v4->sin_port);
}

class RecordingStream : public httplib::Stream {
public:
    RecordingStream(int socket, std::string& received) : m_socket(socket), m_received(received) {}

    bool is_readable() const override { return WaitFor(m_socket, POLLIN); }
    bool is_writable() const override { return WaitFor(m_socket, POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (!MayHaveBody()) {
            return 0;
        }
        if (!is_readable()) {
            return -1;
        }
        ssize_t n = 0;
        do {
            n = ::recv(m_socket, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            m_received.append(ptr, static_cast<std::size_t>(n));
        }
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t n = 0;
        do {
            n = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_socket, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_socket, false, ip, port);
    }
    socket_t socket() const override { return m_socket; }

private:
    // A request without Content-Length or Transfer-Encoding has no body (RFC 9112, 6.3), but
    // httplib would wait for the peer to close; tell it the body has ended once the headers are in.
    bool MayHaveBody() {
        if (m_headerEnd == std::string::npos) {
            m_headerEnd = m_received.find("\r\n\r\n");
            if (m_headerEnd == std::string::npos) {
                return true;
            }
            std::string head = m_received.substr(0, m_headerEnd);
            for (char& c : head) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            m_hasBody = head.find("\r\ncontent-length:") != std::string::npos ||
                        head.find("\r\ntransfer-encoding:") != std::string::npos;
        }
        return m_hasBody;
    }

    int m_socket;
    std::string& m_received;
    std::size_t m_headerEnd = std::string::npos;
    bool m_hasBody = true;
};

}  // namespace

RawConnection* CurrentConnection() {
    return t_current;
}

bool RecordingServer::process_and_close_socket(socket_t sock) {
    RawConnection connection;
    connection.socket = sock;
    t_current = &connection;
    RecordingStream stream(sock, connection.received);
    bool connectionClosed = false;
    const bool ok = process_request(stream, true, connectionClosed, [](httplib::Request&) {});
    t_current = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace quillorn::fake
