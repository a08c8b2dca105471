#include "net/web_request.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "codec/text_search.h"
#include "logging/log.h"
#include "net/detail/cookie_merge.h"
#include "net/detail/header_rules.h"
#include "net/detail/http_exchange.h"
#include "net/detail/redirect_target.h"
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

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;

bool IsFollowedRedirect(const HttpExchangeResult& result) {
    switch (result.status) {
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
            return result.outcome == HttpExchangeOutcome::kCompleted;
        default:
            return false;
    }
}

std::optional<AnsiText> LocationOf(std::string_view headers) {
    constexpr std::string_view kLocation = "location";
    for (const std::string_view line : SplitText(headers, "\r\n")) {
        const AnsiText name = HeaderName(line);
        if (name.size() == kLocation.size() && ContainsText(name, kLocation, true)) {
            return HeaderValue(line);
        }
    }
    return std::nullopt;
}

// The next request of a redirect, or the error that ends the request. A redirect may change
// only the path: keys travel in the address, the Referer and the body, and an https request
// must never go on in the clear.
std::optional<WebError> FollowRedirect(HttpExchangeRequest& request,
                                       const HttpExchangeResult& result, int redirectsSoFar) {
    const std::optional<AnsiText> location = LocationOf(result.headers);
    const std::optional<std::string> target =
        location ? ResolveRedirect(request.url, *location) : std::nullopt;
    const std::optional<UrlOrigin> from = OriginOf(request.url);
    const std::optional<UrlOrigin> to = target ? OriginOf(*target) : std::nullopt;
    if (!from || !to) {
        return WebError{WebErrorKind::kRedirectRefused, "redirect to an unusable address"};
    }
    if (*from != *to) {
        return WebError{WebErrorKind::kRedirectRefused,
                        "redirect to " + to->scheme + "://" + DescribeOrigin(*to) + " refused"};
    }
    if (redirectsSoFar >= kMaxRedirects) {
        return WebError{WebErrorKind::kRedirectRefused,
                        "more than " + std::to_string(kMaxRedirects) + " redirects"};
    }
    request.url = *target;
    // As browsers do: 303 asks for a GET, and a POST answered by 301 or 302 goes on as a GET;
    // 307 and 308 repeat the request as it was.
    const bool becomesGet =
        (result.status == 303 && request.method != "HEAD") ||
        ((result.status == 301 || result.status == 302) && request.method == "POST");
    if (becomesGet) {
        request.method = "GET";
        request.body = {};
        request.sendBody = false;
    }
    return std::nullopt;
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
    request.caFile = options.caFile;
    request.stopToken = options.stopToken;
    const std::int32_t deadlineMs =
        RequestDeadlineMs(options.timeoutSeconds, options.deadlineSeconds);
    const Clock::time_point start = Clock::now();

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

    HttpExchangeResult result;
    bool redirectRefused = false;
    for (int redirects = 0;; ++redirects) {
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (deadlineMs >= 0) {
            request.deadlineMs = static_cast<std::int32_t>(
                deadlineMs - std::min<std::int64_t>(elapsedMs, deadlineMs));
        }
        result = PerformHttpExchange(*handle, request);
        if (options.noRedirect || !IsFollowedRedirect(result)) {
            break;
        }
        if (std::optional<WebError> refused = FollowRedirect(request, result, redirects)) {
            result.error = std::move(*refused);
            redirectRefused = true;
            break;
        }
    }
    // The client's timers may fire a hair before ours reads the limit as reached.
    const auto deadlineSlack = std::chrono::milliseconds(std::min(250, deadlineMs / 10));
    if (result.error.kind == WebErrorKind::kTimeout && deadlineMs >= 0 &&
        Clock::now() - start + deadlineSlack >= std::chrono::milliseconds(deadlineMs)) {
        result.error = {WebErrorKind::kDeadline,
                        "no whole reply within " + std::to_string(deadlineMs / 1000) + " s"};
    }
    if (result.outcome != HttpExchangeOutcome::kFailed) {
        // A refused redirect's status and headers say what happened; its body is not the reply.
        if (result.outcome == HttpExchangeOutcome::kCompleted && !redirectRefused) {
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
