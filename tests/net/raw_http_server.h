#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"

namespace quillorn::test {

// What one request looked like on the wire.
struct RawRequest {
    std::string head;  // request line and header lines, up to and including the blank line
    std::string body;
};

// How the server answers one request.
struct RawReply {
    std::string bytes;      // written as they are
    bool holdOpen = false;  // after writing, keep the connection open without a word more
};

// A plain TCP server on 127.0.0.1 that records the exact request bytes (header order and case
// included) and answers with scripted bytes. One connection at a time, closed after the reply.
class RawHttpServer {
public:
    using Responder = std::function<RawReply(const RawRequest&)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    std::vector<RawRequest> Requests() const;

private:
    void Serve();
    void HandleConnection(LoopbackSocket fd);
    bool WaitReadable(LoopbackSocket fd) const;

    Responder m_responder;
    LoopbackSocket m_listenFd = kNoSocket;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<RawRequest> m_requests;
    std::thread m_thread;
};

// A reply with the given status line text, extra header lines (each ending in CR LF) and body.
std::string HttpReply(const std::string& status, const std::string& headerLines,
                      const std::string& body);

// The header lines of a recorded request without the request line, in order.
std::vector<std::string> HeaderLines(const RawRequest& request);

// The request line of a recorded request.
std::string RequestLine(const RawRequest& request);

}  // namespace quillorn::test
