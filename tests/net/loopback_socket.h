#pragma once

#include <cstddef>
#include <cstdint>

namespace quillorn::test {

// The few socket calls of the raw test server, over BSD sockets or Winsock.
using LoopbackSocket = std::intptr_t;
inline constexpr LoopbackSocket kNoSocket = -1;

// A listening socket on 127.0.0.1 at a free port, or kNoSocket.
LoopbackSocket ListenOnLoopback(int& port);
LoopbackSocket AcceptConnection(LoopbackSocket listener);
// True when the socket has something to read (or was closed) within the time.
bool WaitReadable(LoopbackSocket socket, int timeoutMs);
// Bytes received, 0 at the peer's end, below 0 on an error.
long Receive(LoopbackSocket socket, char* buffer, std::size_t size);
// Sends everything or gives up quietly when the peer has gone.
void SendAll(LoopbackSocket socket, const char* bytes, std::size_t size);
void CloseSocket(LoopbackSocket socket);

}  // namespace quillorn::test
