#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn::fake {

// How every service endpoint answers; changed at run time through POST /__fake/config.
enum class Mode { kNormal, kSlow, kCut, kNonJson, kHttp500, kHuge, kTruncated };

// "normal", "slow", "cut", "non_json", "http500", "huge", "truncated"; nothing for any other name.
std::optional<Mode> ModeFromName(std::string_view name);

struct FakeSettings {
    std::string apiKey = "test-api-key";
    std::string secretKey = "test-secret-key";
    std::vector<std::string> lines;   // recognised lines, UTF-8
    std::vector<std::string> tokens;  // access tokens accepted without a token request
    std::string logPath;              // empty: no request log
    Mode mode = Mode::kNormal;
    int delayMs = 0;                      // the pause of Mode::kSlow
    std::size_t hugeBytes = 100'000'000;  // the body length of Mode::kHuge
    bool hugeChunked = false;             // Mode::kHuge without Content-Length
    bool paddleRawUtf8 = false;           // PaddleHub replies with raw UTF-8 instead of \u escapes
    bool expireTokens = false;            // every known token is answered as expired
    // When set, recognition answers with this error code and message beside an empty list of
    // lines, as a service does for some refusals (a quota reached).
    int errorBesideLinesCode = 0;
    std::string errorBesideLinesMessage;
};

// Stand-in for the token endpoint and text recognition of the Baidu OCR API and for the PaddleHub
// demonstration model, answering in the shapes the real services use.
class FakeOcrService {
public:
    explicit FakeOcrService(FakeSettings settings);
    ~FakeOcrService();
    FakeOcrService(const FakeOcrService&) = delete;
    FakeOcrService& operator=(const FakeOcrService&) = delete;

    // Whether the request log could be opened (always true without one).
    bool LogOpen() const;

    void Install(httplib::Server& server);

private:
    using Route = void (FakeOcrService::*)(const httplib::Request&, const std::string& body,
                                           httplib::Response&);
    httplib::Server::Handler ServeGet(Route route);
    httplib::Server::HandlerWithContentReader ServePost(Route route);
    void Answer(Route route, const httplib::Request& request, const std::string& body,
                httplib::Response& response);

    void OnToken(const httplib::Request& request, const std::string& body,
                 httplib::Response& response);
    void OnBaiduOcr(const httplib::Request& request, const std::string& body,
                    httplib::Response& response);
    void OnPaddle(const httplib::Request& request, const std::string& body,
                  httplib::Response& response);
    void OnUnknown(const httplib::Request& request, const std::string& body,
                   httplib::Response& response);
    void OnConfig(const std::string& body, httplib::Response& response);

    void Log(const std::string& body);
    std::string NewToken();

    mutable std::mutex m_mutex;
    FakeSettings m_settings;
    std::set<std::string> m_issuedTokens;
    std::set<std::string> m_expiredTokens;
    std::FILE* m_log = nullptr;
    std::mt19937_64 m_random;
    std::atomic<std::uint64_t> m_nextLogId;
};

}  // namespace quillorn::fake
