#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "codec/byte_buffer.h"
#include "net/web_error.h"

namespace quillorn {

// 0 "GET", 1 "POST", 2 "HEAD"; any other value is sent as GET.
enum HttpMethod : std::int32_t { kHttpGet = 0, kHttpPost = 1, kHttpHead = 2 };

// A reusable request handle owned by the caller (one libcurl easy handle); a call given one runs
// on it instead of a fresh handle, and the handle stays usable afterwards.
class WebRequestHandle;

// The named parameters of one request, with their defaults. `cookies` and `headers` are in/out:
// on return `headers` holds the header text as sent and `cookies` the merged cookie jar.
struct WebRequestOptions {
    AnsiText url;
    std::int32_t method = kHttpGet;
    AnsiText body;
    AnsiText cookies;
    AnsiText headers;
    // Redirects are followed only within the scheme, host and port asked for, so that keys in the
    // address, the Referer or the body never reach another server; any other redirect fails with
    // kRedirectRefused. With noRedirect the redirect reply itself is the result.
    bool noRedirect = false;
    ByteBuffer bodyBytes;
    AnsiText proxy;
    std::int32_t timeoutSeconds = 0;  // below 1: 15 s; -1: libcurl's own
    AnsiText proxyUser;
    AnsiText proxyPassword;
    std::int32_t proxyFlags = 1;
    WebRequestHandle* requestObject = nullptr;
    // Beyond the classic parameters: a PEM file of further trusted certificates (a company proxy,
    // a test server). The system's own store is always trusted as well.
    std::string caFile;
    // The whole request, redirects included, ends after this long however slowly the reply
    // trickles in: 0 gives twice the phase time-out and five seconds more (none when
    // timeoutSeconds is -1), below 0 none.
    std::int32_t deadlineSeconds = 0;
    // A stop request ends the exchange soon after (within about a second) with kCancelled.
    std::stop_token stopToken;
};

struct WebReply {
    ByteBuffer body;
    AnsiText newCookies;
    AnsiText responseHeaders;
    std::int32_t status = 0;
    // Why the request failed; kHttpStatus for a reply of status 400 or more, whose body is kept.
    WebError error;
};

// One synchronous request. Failures are an empty body with status 0 and the error set; nothing
// is thrown.
WebReply WebRequest(WebRequestOptions& options);

}  // namespace quillorn
