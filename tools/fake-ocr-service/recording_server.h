#pragma once

#include <httplib.h>

#include <string>

namespace quillorn::fake {

// The connection a handler is answering, as the peer sent it. Only valid on the thread that runs
// the handler, while it runs.
struct RawConnection {
    std::string received;  // every byte read from the socket so far, request line first
    int socket = -1;
};

// The connection served by the calling thread, or nullptr outside a handler.
RawConnection* CurrentConnection();

// A cpp-httplib server that keeps the raw bytes of each request. httplib hands handlers its headers
// in a sorted map, which loses the order in which they came on the wire; the tests need that order.
// Every connection carries one request and is closed after the reply.
class RecordingServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace quillorn::fake
