// The HTTP exchange over libcurl's easy interface.
#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "net/detail/http_exchange.h"
#include "net/detail/web_request_handle.h"

namespace quillorn {

struct WebRequestHandle::Native {
    CURL* easy = nullptr;
};

namespace {

// curl_global_init is not thread-safe and must run before the first handle on any thread.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(m_list); }

    void Add(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(m_list, line.c_str())) {
            m_list = grown;
        }
    }
    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// A name or value holding CR, LF or NUL would end the header early and start another one; such a
// header is refused and the request goes on without it.
bool IsSafeHeaderText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct TransferState {
    std::stop_token stopToken;
    ByteBuffer body;
    bool bodyTooLarge = false;
    std::string headerLines;
    // A HEAD that carries a body is sent as a custom request, for which libcurl would wait for
    // the reply body that a HEAD reply announces but never sends; the transfer is ended at the
    // end of the first final reply's headers instead.
    bool endAfterHeaders = false;
    bool headersComplete = false;
    long replyStatus = 0;
    // libcurl takes a connection closed in the middle of the header block for a finished reply;
    // a reply is whole only once the blank line after its headers has arrived.
    bool headerBlockEnded = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    if (state.body.size() + length > kMaxReplyBodyBytes) {
        state.bodyTooLarge = true;
        return 0;  // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    state.body.insert(state.body.end(), data, data + length);
    return length;
}

// libcurl hands over the header lines of every reply it reads: proxy CONNECT answers and 1xx
// interim replies before the final one. A status line starts a new reply, so only the final
// reply's lines remain.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        state.headerLines.clear();
        state.headerBlockEnded = false;
        const std::size_t space = line.find(' ');
        state.replyStatus = space == std::string_view::npos
                                ? 0
                                : std::atol(std::string(line.substr(space + 1)).c_str());
    } else if (line.empty()) {
        state.headerBlockEnded = true;
        if (state.endAfterHeaders && state.replyStatus >= 200) {
            state.headersComplete = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
    } else {
        if (!state.headerLines.empty()) {
            state.headerLines += "\r\n";
        }
        state.headerLines += line;
    }
    return length;
}

// libcurl calls this while it waits, also when no byte moves (about once a second then).
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& state = *static_cast<const TransferState*>(user);
    return state.stopToken.stop_requested() ? 1 : 0;  // non-zero aborts the transfer
}

WebErrorKind ErrorKindOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return WebErrorKind::kNone;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return WebErrorKind::kCouldNotResolve;
        case CURLE_COULDNT_CONNECT:
            return WebErrorKind::kCouldNotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return WebErrorKind::kTimeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return WebErrorKind::kTlsVerification;
        case CURLE_FILESIZE_EXCEEDED:
            return WebErrorKind::kTooLarge;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return WebErrorKind::kCutShort;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return WebErrorKind::kInvalidReply;
        case CURLE_ABORTED_BY_CALLBACK:
            return WebErrorKind::kCancelled;
        default:
            return WebErrorKind::kOther;
    }
}

// What went wrong, in libcurl's words: the detailed error buffer where it wrote one.
WebError ErrorOf(CURLcode code, const TransferState& state, const char* detail) {
    WebError error;
    if (state.bodyTooLarge) {
        error.kind = WebErrorKind::kTooLarge;
        error.message = "reply body over " + std::to_string(kMaxReplyBodyBytes) + " bytes";
        return error;
    }
    if (code == CURLE_OK && !state.headerBlockEnded) {
        error.kind = WebErrorKind::kCutShort;
        error.message = "connection closed inside the reply headers";
        return error;
    }
    error.kind = ErrorKindOf(code);
    if (error.failed()) {
        error.message = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    }
    return error;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Trusted certificates: the client's own bundle plus the caller's file. A certificate blob
// replaces libcurl's bundle file, so the bundle is read into the blob as well; the system
// certificate directory, if libcurl uses one, stays in use either way.
std::string TrustedCertificates(CURL* easy, const std::string& caFile) {
    std::string pem;
    char* bundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle != nullptr) {
        pem = ReadWholeFile(bundle);
        pem += '\n';
    }
    pem += ReadWholeFile(caFile);
    return pem;
}

void SetMethodAndBody(CURL* easy, const HttpExchangeRequest& request, TransferState& state) {
    if (!request.sendBody) {
        if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        }
        return;
    }
    state.endAfterHeaders = request.method == "HEAD";
    static const char kEmpty[] = "";
    const void* data =
        request.body.empty() ? static_cast<const void*>(kEmpty) : request.body.data();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    if (request.method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

void SetTimeouts(CURL* easy, std::int32_t timeoutMs, std::int32_t deadlineMs) {
    // A reply that trickles in a byte now and then never trips the stall limit; the overall limit
    // ends it. libcurl reads 0 as no limit, so a spent deadline is kept at one millisecond.
    if (deadlineMs >= 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(deadlineMs > 0 ? deadlineMs : 1));
    }
    if (timeoutMs < 0) {
        return;
    }
    // Name resolution, connect and the TLS handshake share the connect time-out; sending and
    // receiving are bounded by a stall time-out of the same length (less than one byte a second
    // for that long), so a dead peer holds a call for at most the two together.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeoutMs + 999) / 1000));
}

void SetProxy(CURL* easy, const HttpExchangeRequest& request) {
    if (request.proxy.empty()) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
    if (request.proxyUser.empty()) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    // The credentials answer the proxy's challenge with the strongest scheme it offers, as a
    // platform client given proxy credentials does; they are never sent unasked.
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
}

void SetHeaders(CURL* easy, const HttpExchangeRequest& request, HeaderList& headers,
                HeaderList& proxyHeaders) {
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !IsSafeHeaderText(name) || !IsSafeHeaderText(value)) {
            continue;
        }
        // "Name:" would tell libcurl to drop a header; "Name;" sends one with an empty value.
        std::string line = name;
        line.append(value.empty() ? ";" : ": ").append(value);
        headers.Add(line);
    }
    // No "Expect: 100-continue" for large bodies: the body goes out at once.
    headers.Add("Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.Get());
    proxyHeaders.Add("Proxy-Connection:");
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders.Get());
}

}  // namespace

WebRequestHandle::WebRequestHandle() : m_native(std::make_unique<Native>()) {
    InitCurlOnce();
    m_native->easy = curl_easy_init();
}

WebRequestHandle::~WebRequestHandle() {
    if (m_native->easy != nullptr) {
        curl_easy_cleanup(m_native->easy);
    }
}

bool WebRequestHandle::IsValid() const {
    return m_native->easy != nullptr;
}

HttpExchangeResult PerformHttpExchange(WebRequestHandle& handle,
                                       const HttpExchangeRequest& request) {
    HttpExchangeResult result;
    CURL* easy = handle.GetNative().easy;
    // A reused handle keeps its connections but none of the previous request's options.
    curl_easy_reset(easy);

    TransferState state;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    HeaderList headers;
    HeaderList proxyHeaders;
    std::string trusted;

    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
    if (const CURLcode refused = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        refused != CURLE_OK) {
        result.error = {WebErrorKind::kOther, curl_easy_strerror(refused)};
        curl_easy_reset(easy);
        return result;
    }
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetTimeouts(easy, request.timeoutMs, request.deadlineMs);
    SetProxy(easy, request);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        trusted = TrustedCertificates(easy, request.caFile);
        curl_blob blob{trusted.data(), trusted.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    SetMethodAndBody(easy, request, state);
    SetHeaders(easy, request, headers, proxyHeaders);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBodyBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    state.stopToken = request.stopToken;
    if (request.stopToken.stop_possible()) {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    }

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Nothing of this request's buffers may outlive it on a handle the caller keeps.
    curl_easy_reset(easy);
    // A HEAD ended on purpose after its headers is a whole reply.
    if (!state.headersComplete) {
        result.error = ErrorOf(code, state, errorText.data());
    }

    if ((code == CURLE_OK && state.headerBlockEnded) || state.headersComplete) {
        result.outcome = HttpExchangeOutcome::kCompleted;
        result.body = std::move(state.body);
    } else if ((code == CURLE_FILESIZE_EXCEEDED || state.bodyTooLarge) && status != 0) {
        result.outcome = HttpExchangeOutcome::kBodyTooLarge;
    } else {
        return result;
    }
    result.headers = std::move(state.headerLines);
    result.status = static_cast<std::int32_t>(status);
    return result;
}

}  // namespace quillorn
