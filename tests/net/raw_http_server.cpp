#include "raw_http_server.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace quillorn::test {
namespace {

std::size_t ContentLength(const std::string& head) {
    std::string lower;
    for (const char c : head) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

RawHttpServer::RawHttpServer(Responder responder) : m_responder(std::move(responder)) {
    m_listenFd = ListenOnLoopback(m_port);
    if (m_listenFd == kNoSocket) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_thread = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    m_stopping = true;
    m_thread.join();
    CloseSocket(m_listenFd);
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<RawRequest> RawHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool RawHttpServer::WaitReadable(LoopbackSocket fd) const {
    while (!m_stopping) {
        if (test::WaitReadable(fd, 20)) {
            return true;
        }
    }
    return false;
}

void RawHttpServer::Serve() {
    while (WaitReadable(m_listenFd)) {
        const LoopbackSocket fd = AcceptConnection(m_listenFd);
        if (fd != kNoSocket) {
            HandleConnection(fd);
            CloseSocket(fd);
        }
    }
}

void RawHttpServer::HandleConnection(LoopbackSocket fd) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[65536];
    while (true) {
        if (headEnd != std::string::npos &&
            received.size() >= headEnd + ContentLength(received.substr(0, headEnd))) {
            break;
        }
        if (!WaitReadable(fd)) {
            return;
        }
        const long got = Receive(fd, buffer, sizeof(buffer));
        if (got <= 0) {
            return;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos) {
            const std::size_t blank = received.find("\r\n\r\n");
            if (blank != std::string::npos) {
                headEnd = blank + 4;
            }
        }
    }
    RawRequest request{received.substr(0, headEnd), received.substr(headEnd)};
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const RawReply reply = m_responder(request);
    SendAll(fd, reply.bytes.data(), reply.bytes.size());
    if (reply.holdOpen) {
        while (!m_stopping) {
            // Wait for the client to give up (it closes) or for the test to end.
            if (test::WaitReadable(fd, 20) && Receive(fd, buffer, sizeof(buffer)) <= 0) {
                return;
            }
        }
    }
}

std::string HttpReply(const std::string& status, const std::string& headerLines,
                      const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headerLines +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

std::vector<std::string> HeaderLines(const RawRequest& request) {
    std::vector<std::string> lines;
    std::size_t at = request.head.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t next = request.head.find("\r\n", at + 2);
        if (next == std::string::npos || next == at + 2) {
            break;
        }
        lines.push_back(request.head.substr(at + 2, next - at - 2));
        at = next;
    }
    return lines;
}

std::string RequestLine(const RawRequest& request) {
    return request.head.substr(0, request.head.find("\r\n"));
}

}  // namespace quillorn::test
