// The HTTP exchange over WinHTTP's flat functions: one session per request handle, one connection
// and request handle per exchange.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "logging/log.h"
#include "net/detail/http_exchange.h"
#include "net/detail/web_request_handle.h"

namespace quillorn {

struct WebRequestHandle::Native {
    HINTERNET session = nullptr;
};

namespace {

constexpr UINT kCodePage936 = 936;

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : m_handle(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (m_handle != nullptr) {
            WinHttpCloseHandle(m_handle);
        }
    }
    HINTERNET get() const { return m_handle; }
    HINTERNET* put() { return &m_handle; }
    // Someone else closed the handle; it is not closed again.
    void forget() { m_handle = nullptr; }

private:
    HINTERNET m_handle;
};

// What is left of the exchange's overall limit bounds every phase: Wine's WinHTTP does not end a
// waiting call when its handle is closed, so each blocking call is given no more than the rest.
class PhaseBudget {
public:
    PhaseBudget(std::int32_t phaseMs, std::int32_t deadlineMs)
        : m_phaseMs(phaseMs),
          m_end(deadlineMs < 0
                    ? std::chrono::steady_clock::time_point::max()
                    : std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs)) {}

    // Sets the time-outs of the next blocking call; -1 phase: the client's own, unless the rest
    // of the deadline is shorter.
    void Apply(HINTERNET request) const {
        std::int32_t ms = m_phaseMs;
        if (m_end != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  m_end - std::chrono::steady_clock::now())
                                  .count();
            const auto rest = static_cast<std::int32_t>(std::max<long long>(1, left));
            ms = ms < 0 ? rest : std::min(ms, rest);
        }
        if (ms < 0) {
            return;
        }
        // Each phase has its own bound. The wait for the reply's headers has an option of its
        // own, which is the receive time-out on Windows but not under Wine: both are set.
        WinHttpSetTimeouts(request, ms, ms, ms, ms);
        DWORD value = static_cast<DWORD>(ms);
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof(value));
    }

private:
    std::int32_t m_phaseMs;
    std::chrono::steady_clock::time_point m_end;
};

// WinHTTP's synchronous calls have phase time-outs but no overall one, and nothing wakes them for
// a caller who stopped waiting. The watch closes the request handle from a thread of its own when
// the deadline passes or a stop is requested, which ends whatever call is waiting on it.
class ExchangeWatch {
public:
    ExchangeWatch(HINTERNET request, std::int32_t deadlineMs, std::stop_token stop)
        : m_request(request), m_stop(std::move(stop)) {
        if (deadlineMs < 0 && !m_stop.stop_possible()) {
            return;
        }
        const auto deadline = deadlineMs < 0 ? std::chrono::steady_clock::time_point::max()
                                             : std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(deadlineMs);
        m_thread = std::thread([this, deadline] { Watch(deadline); });
    }
    ExchangeWatch(const ExchangeWatch&) = delete;
    ExchangeWatch& operator=(const ExchangeWatch&) = delete;
    ~ExchangeWatch() { Finish(); }

    // The exchange is over. The reason the watch ended it, if it did; the handle is closed then.
    std::optional<WebError> Finish() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_ended;
    }

private:
    void Watch(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        // A stop request has no way to wake this wait, so it is looked at every tenth of a second.
        while (!m_finished) {
            if (m_stop.stop_requested()) {
                m_ended = WebError{WebErrorKind::kCancelled, "the request was stopped"};
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                m_ended = WebError{WebErrorKind::kTimeout, "the request took longer than allowed"};
                break;
            }
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            m_wake.wait_until(lock, std::min(next, deadline));
        }
        const bool close = m_ended.has_value();
        lock.unlock();
        // Outside the lock: under Wine the close waits for the call it should end.
        if (close) {
            WinHttpCloseHandle(m_request);
        }
    }

    HINTERNET m_request;
    std::stop_token m_stop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::optional<WebError> m_ended;
    std::thread m_thread;
};

// Request texts are code page 936, as every text inside the program.
std::wstring Wide(std::string_view text) {
    std::wstring wide;
    if (text.empty()) {
        return wide;
    }
    const int length = MultiByteToWideChar(kCodePage936, 0, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length > 0) {
        wide.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(kCodePage936, 0, text.data(), static_cast<int>(text.size()),
                            wide.data(), length);
    }
    return wide;
}

AnsiText Ansi(std::wstring_view wide) {
    AnsiText text;
    if (wide.empty()) {
        return text;
    }
    const int length = WideCharToMultiByte(kCodePage936, 0, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(kCodePage936, 0, wide.data(), static_cast<int>(wide.size()),
                            text.data(), length, "?", nullptr);
    }
    return text;
}

// A name or value holding CR, LF or NUL would end the header early and start another one; such a
// header is refused and the request goes on without it.
bool IsSafeHeaderText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

WebErrorKind ErrorKindOf(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return WebErrorKind::kCouldNotResolve;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return WebErrorKind::kCouldNotConnect;
        // Wine reports a stalled read as the socket's own time-out.
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:
            return WebErrorKind::kTimeout;
        // Windows says SECURE_FAILURE for a certificate it does not trust, Wine the channel error.
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return WebErrorKind::kTlsVerification;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return WebErrorKind::kCutShort;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_HEADER_NOT_FOUND:
            return WebErrorKind::kInvalidReply;
        default:
            return WebErrorKind::kOther;
    }
}

// What went wrong, in WinHTTP's words where it has them.
WebError ErrorOf(DWORD code) {
    WebError error{ErrorKindOf(code), "WinHTTP error " + std::to_string(code)};
    std::array<wchar_t, 512> text{};
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, text.data(), static_cast<DWORD>(text.size()),
        nullptr);
    std::wstring_view words(text.data(), length);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L' ' || words.back() == L'.')) {
        words.remove_suffix(1);
    }
    if (!words.empty()) {
        error.message += ": " + Ansi(words);
    }
    return error;
}

WebError LastError() {
    return ErrorOf(GetLastError());
}

// WinHTTP answers a proxy's challenge with these itself; they are never sent unasked.
void SetProxyCredentials(HINTERNET request, const HttpExchangeRequest& exchange) {
    if (exchange.proxy.empty() || exchange.proxyUser.empty()) {
        return;
    }
    std::wstring user = Wide(exchange.proxyUser);
    std::wstring password = Wide(exchange.proxyPassword);
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                     static_cast<DWORD>(user.size()));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                     static_cast<DWORD>(password.size()));
}

// The strongest scheme the proxy offers, as a client given proxy credentials chooses.
DWORD StrongestScheme(DWORD offered) {
    for (const DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM,
                               WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_BASIC}) {
        if ((offered & scheme) != 0) {
            return scheme;
        }
    }
    return 0;
}

// Answers the proxy's challenge once where the client did not do so itself.
bool AnswerProxyChallenge(HINTERNET request, const HttpExchangeRequest& exchange) {
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(request, &supported, &first, &target) ||
        target != WINHTTP_AUTH_TARGET_PROXY) {
        return false;
    }
    const DWORD scheme = StrongestScheme(supported);
    const std::wstring user = Wide(exchange.proxyUser);
    const std::wstring password = Wide(exchange.proxyPassword);
    return scheme != 0 && WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme,
                                                user.c_str(), password.c_str(), nullptr);
}

void AddHeaders(HINTERNET request, const HttpExchangeRequest& exchange) {
    for (const auto& [name, value] : exchange.headers) {
        if (name.empty() || !IsSafeHeaderText(name) || !IsSafeHeaderText(value)) {
            continue;
        }
        std::wstring line = Wide(name);
        line += L": ";
        line += Wide(value);
        // One call per header keeps the caller's order on the wire.
        WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                 WINHTTP_ADDREQ_FLAG_ADD);
    }
}

bool SendAndReceive(HINTERNET request, const HttpExchangeRequest& exchange) {
    const DWORD length = exchange.sendBody ? static_cast<DWORD>(exchange.body.size()) : 0;
    void* data =
        length == 0 ? WINHTTP_NO_REQUEST_DATA : const_cast<std::uint8_t*>(exchange.body.data());
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0) &&
           WinHttpReceiveResponse(request, nullptr);
}

std::wstring QueryText(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return {};
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

// The header lines of the final reply without its status line, CR LF separated.
AnsiText HeaderLines(HINTERNET request) {
    std::wstring raw = QueryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    const std::size_t statusEnd = raw.find(L"\r\n");
    raw.erase(0, statusEnd == std::wstring::npos ? raw.size() : statusEnd + 2);
    while (raw.ends_with(L"\r\n")) {
        raw.resize(raw.size() - 2);
    }
    return Ansi(raw);
}

bool HeaderBlockIsWhole(std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        if (lines.substr(0, end).find(':') == std::string_view::npos) {
            return false;
        }
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
    }
    return true;
}

// The announced body length, or -1 when the reply announced none.
long long ContentLength(HINTERNET request) {
    const std::wstring text = QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (text.empty()) {
        return -1;
    }
    long long value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9' || value > (1LL << 40)) {
            return -1;
        }
        value = value * 10 + (c - L'0');
    }
    return value;
}

enum class BodyRead { kWhole, kTooLarge, kFailed };

BodyRead ReadBody(HINTERNET request, const PhaseBudget& budget, ByteBuffer& body, WebError& error) {
    for (;;) {
        budget.Apply(request);
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            error = LastError();
            return BodyRead::kFailed;
        }
        if (available == 0) {
            return BodyRead::kWhole;
        }
        if (body.size() + available > kMaxReplyBodyBytes) {
            return BodyRead::kTooLarge;
        }
        const std::size_t start = body.size();
        body.resize(start + available);
        DWORD got = 0;
        if (!WinHttpReadData(request, body.data() + start, available, &got)) {
            error = LastError();
            return BodyRead::kFailed;
        }
        body.resize(start + got);
        if (got == 0) {
            return BodyRead::kWhole;
        }
    }
}

WebError TooLarge() {
    return {WebErrorKind::kTooLarge,
            "reply body over " + std::to_string(kMaxReplyBodyBytes) + " bytes"};
}

// Sends the request and reads the reply on a prepared request handle.
HttpExchangeResult Exchange(HINTERNET request, const HttpExchangeRequest& exchange) {
    HttpExchangeResult result;
    const PhaseBudget budget(exchange.timeoutMs, exchange.deadlineMs);
    budget.Apply(request);
    if (!SendAndReceive(request, exchange)) {
        result.error = LastError();
        return result;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status == HTTP_STATUS_PROXY_AUTH_REQ && !exchange.proxyUser.empty() &&
        AnswerProxyChallenge(request, exchange)) {
        budget.Apply(request);
        if (!SendAndReceive(request, exchange)) {
            result.error = LastError();
            return result;
        }
        size = sizeof(status);
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    }

    // WinHTTP takes a connection closed inside the header block for a whole reply; a line that is
    // no header shows the block was cut.
    result.headers = HeaderLines(request);
    if (!HeaderBlockIsWhole(result.headers)) {
        result.headers.clear();
        result.error = {WebErrorKind::kCutShort, "connection closed inside the reply headers"};
        return result;
    }
    const long long announced = ContentLength(request);
    ByteBuffer body;
    BodyRead read = BodyRead::kWhole;
    if (exchange.method == "HEAD") {
        // A HEAD reply announces a length but never sends the body.
    } else if (announced > static_cast<long long>(kMaxReplyBodyBytes)) {
        read = BodyRead::kTooLarge;
    } else {
        read = ReadBody(request, budget, body, result.error);
        if (read == BodyRead::kWhole && announced >= 0 &&
            body.size() < static_cast<std::size_t>(announced)) {
            read = BodyRead::kFailed;
            result.error = {WebErrorKind::kCutShort, "connection closed inside the reply body"};
        }
    }
    if (read == BodyRead::kFailed) {
        return result;
    }
    if (read == BodyRead::kTooLarge) {
        result.outcome = HttpExchangeOutcome::kBodyTooLarge;
        result.error = TooLarge();
    } else {
        result.outcome = HttpExchangeOutcome::kCompleted;
        result.body = std::move(body);
    }
    result.status = static_cast<std::int32_t>(status);
    return result;
}

}  // namespace

WebRequestHandle::WebRequestHandle() : m_native(std::make_unique<Native>()) {
    // No agent string: the User-Agent line is the request's own default header. The system's
    // proxy setting applies unless a request names its own proxy.
    m_native->session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

WebRequestHandle::~WebRequestHandle() {
    if (m_native->session != nullptr) {
        WinHttpCloseHandle(m_native->session);
    }
}

bool WebRequestHandle::IsValid() const {
    return m_native->session != nullptr;
}

HttpExchangeResult PerformHttpExchange(WebRequestHandle& handle,
                                       const HttpExchangeRequest& exchange) {
    HttpExchangeResult result;
    const std::wstring url = Wide(exchange.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
        result.error = {WebErrorKind::kOther, "not an http or https address"};
        return result;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (const std::size_t fragment = target.find(L'#'); fragment != std::wstring::npos) {
        target.resize(fragment);
    }
    if (target.empty()) {
        target = L"/";
    }
    if (!exchange.caFile.empty()) {
        // WinHTTP takes its trust from the system's certificate store only. The extra file is not
        // honoured rather than trusted by a check that would run after the request went out.
        Log(LogCategory::kNet, LogLevel::kWarning,
            "extra trusted certificates are not supported by WinHTTP; the system store decides");
    }

    // A request through a proxy gets a session of its own: the proxy option of a request handle
    // is not honoured under Wine, and a session's proxy would stay for the handle's next request.
    InternetHandle proxySession;
    HINTERNET session = handle.GetNative().session;
    if (!exchange.proxy.empty()) {
        const std::wstring proxy = Wide(exchange.proxy);
        *proxySession.put() = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                          WINHTTP_NO_PROXY_BYPASS, 0);
        session = proxySession.get();
        if (session == nullptr) {
            result.error = LastError();
            return result;
        }
    }
    InternetHandle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (connection.get() == nullptr) {
        result.error = LastError();
        return result;
    }
    const std::wstring method = Wide(exchange.method);
    // The address goes out as given: no escaping of its path or query by the client.
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
        flags |= WINHTTP_FLAG_SECURE;
    }
    InternetHandle request(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(),
                                              nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (request.get() == nullptr) {
        result.error = LastError();
        return result;
    }

    // The cookie jar is the caller's text alone, and no server gets the user's Windows logon.
    // Connections are not kept: under Wine, closing a request whose body was refused otherwise
    // leaves the connection open while the peer still sends.
    // Redirects are never followed here: which ones are is decided above the exchange.
    DWORD features =
        WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features));
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof(logon));
    AddHeaders(request.get(), exchange);
    SetProxyCredentials(request.get(), exchange);

    ExchangeWatch watch(request.get(), exchange.deadlineMs, exchange.stopToken);
    result = Exchange(request.get(), exchange);
    if (std::optional<WebError> ended = watch.Finish()) {
        request.forget();
        result = HttpExchangeResult{};
        result.error = std::move(*ended);
    }
    return result;
}

}  // namespace quillorn
