#include "net/web_request.h"

#include <memory>
#include <string>
#include <utility>

#include "codec/text_search.h"
#include "logging/log.h"
#include "net/detail/cookie_merge.h"
#include "net/detail/header_rules.h"
#include "net/detail/http_exchange.h"
#include "net/detail/request_timeout.h"
#include "net/detail/set_cookie_lines.h"
#include "net/detail/web_request_handle.h"

namespace quillorn {
namespace {

const char* MethodText(std::int32_t method) {
    switch (method) {
        case kHttpPost:
            return "POST";
        case kHttpHead:
            return "HEAD";
        default:
            return "GET";
    }
}

// The address without its query and fragment, which may carry keys and tokens, and without any
// user information before the host.
std::string_view LoggableAddress(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = url.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t at = url.find('@', hostStart);
    if (at != std::string_view::npos && url.find('/', hostStart) > at) {
        return url.substr(at + 1);
    }
    return url;
}

void LogFailure(const char* method, std::string_view url, const WebError& error) {
    std::string line = method;
    line += ' ';
    line += LoggableAddress(url);
    line += " failed: ";
    line += DescribeWebError(error);
    Log(LogCategory::kNet, LogLevel::kWarning, line);
}

}  // namespace

WebReply WebRequest(WebRequestOptions& options) {
    WebReply reply;
    std::unique_ptr<WebRequestHandle> ownHandle;
    WebRequestHandle* handle = options.requestObject;
    if (handle == nullptr) {
        ownHandle = std::make_unique<WebRequestHandle>();
        handle = ownHandle.get();
    }
    if (!handle->IsValid()) {
        reply.error = {WebErrorKind::kOther, "no HTTP client handle"};
        return reply;
    }

    HttpExchangeRequest request;
    request.method = MethodText(options.method);
    request.url = options.url;
    request.timeoutMs = RequestTimeoutMs(options.timeoutSeconds);
    request.proxy = options.proxy;
    if (!options.proxy.empty() && !options.proxyUser.empty()) {
        request.proxyUser = options.proxyUser;
        request.proxyPassword = options.proxyPassword;
        request.proxyFlags = options.proxyFlags;
    }
    request.noRedirect = options.noRedirect;
    request.caFile = options.caFile;

    options.headers = CompleteDefaultHeaders(options.headers, options.url);
    if (!options.cookies.empty()) {
        request.headers.emplace_back("Cookie", options.cookies);
    }
    for (const std::string_view line : SplitText(options.headers, "\r\n")) {
        if (!line.empty()) {
            request.headers.emplace_back(HeaderName(line), HeaderValue(line));
        }
    }

    if (!options.bodyBytes.empty()) {
        request.body = options.bodyBytes;
    } else {
        request.body = std::span(reinterpret_cast<const std::uint8_t*>(options.body.data()),
                                 options.body.size());
    }
    request.sendBody = request.method == "POST" || !request.body.empty();

    HttpExchangeResult result = PerformHttpExchange(*handle, request);
    if (result.outcome != HttpExchangeOutcome::kFailed) {
        if (result.outcome == HttpExchangeOutcome::kCompleted) {
            reply.body = std::move(result.body);
        }
        reply.responseHeaders = NormalizeSetCookie(result.headers);
        reply.status = result.status;
    }
    reply.error = std::move(result.error);
    if (!reply.error.failed() && reply.status >= 400) {
        reply.error = {WebErrorKind::kHttpStatus, "HTTP " + std::to_string(reply.status)};
    }
    if (reply.error.failed()) {
        LogFailure(MethodText(options.method), options.url, reply.error);
    }
    reply.newCookies = CookiesFromResponseHeaders(reply.responseHeaders);
    MergeCookies(options.cookies, reply.newCookies);
    return reply;
}

}  // namespace quillorn
