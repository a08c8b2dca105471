#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "codec/byte_buffer.h"
#include "net/web_error.h"

namespace quillorn {

class WebRequestHandle;

// One HTTP exchange as the platform client performs it, after the header and cookie rules have
// run. Shared by the platform files; not part of the module's interface. The client never follows
// a redirect itself: the rule of which redirects are followed is WebRequest's, on every platform.
struct HttpExchangeRequest {
    std::string method;  // "GET", "POST" or "HEAD"
    AnsiText url;
    // Set in this order; the client adds only what the protocol needs (Host, Content-Length).
    std::vector<std::pair<AnsiText, AnsiText>> headers;
    std::span<const std::uint8_t> body;
    bool sendBody = false;        // POST always sends one, even empty; GET and HEAD when not empty
    std::int32_t timeoutMs = -1;  // -1: the client's own time-outs
    AnsiText proxy;
    AnsiText proxyUser;
    AnsiText proxyPassword;
    std::int32_t proxyFlags = 1;
    std::string caFile;
    // The exchange's own overall limit, -1 for none; the client fails with kTimeout when it ends.
    std::int32_t deadlineMs = -1;
    // Checked while the exchange waits; a stop request fails it with kCancelled.
    std::stop_token stopToken;
};

enum class HttpExchangeOutcome {
    kCompleted,
    kFailed,        // nothing usable arrived: no status, no headers, no body
    kBodyTooLarge,  // status and headers arrived, the body was refused
};

struct HttpExchangeResult {
    HttpExchangeOutcome outcome = HttpExchangeOutcome::kFailed;
    ByteBuffer body;
    // The header lines of the final reply without its status line, CR LF separated.
    AnsiText headers;
    std::int32_t status = 0;
    // Set whenever the transfer did not end cleanly, also when part of a reply arrived.
    WebError error;
};

// Reply bodies above this size are refused rather than held in memory.
inline constexpr std::size_t kMaxReplyBodyBytes = std::size_t{64} * 1024 * 1024;

HttpExchangeResult PerformHttpExchange(WebRequestHandle& handle,
                                       const HttpExchangeRequest& request);

}  // namespace quillorn
