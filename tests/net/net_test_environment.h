#pragma once

namespace quillorn::test {

// libcurl and WinHTTP honour the proxy variables of the environment; the loopback servers of these
// tests must be reached directly whatever the machine's settings.
void ClearProxyEnvironment();

// False where the HTTP client is known to take a reply whose header block the peer cut short by
// closing for a whole reply: WinHTTP as Wine implements it.
bool ClientSeesCutHeaderBlocks();

// False where a stop request cannot end a call that waits on the peer: WinHTTP as Wine implements
// it, which does not end a waiting call when its handle is closed (the stop is seen once the call
// returns at its time-out).
bool ClientEndsAWaitingCallOnStop();

}  // namespace quillorn::test
