#include "fake_ocr_service.h"

#include <sys/socket.h>
#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "codec/ascii.h"
#include "image_check.h"
#include "recording_server.h"

namespace quillorn::fake {

namespace {

using Json = nlohmann::ordered_json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kJsonType = "application/json;charset=utf-8";

struct RawRequest {
    std::string method;
    std::string path;
    std::string query;
    Pairs headers;
};

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The request line and header lines exactly as they came, before httplib sorted them.
RawRequest ParseRaw(const std::string& received) {
    RawRequest raw;
    const auto end = received.find("\r\n\r\n");
    const std::string_view head(received.data(), end == std::string::npos ? received.size() : end);
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart <= head.size()) {
        auto lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = head.size();
        }
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            const auto space1 = line.find(' ');
            const auto space2 =
                line.find(' ', space1 == std::string_view::npos ? line.size() : space1 + 1);
            raw.method = std::string(line.substr(0, space1));
            if (space1 != std::string_view::npos) {
                const std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
                const auto question = target.find('?');
                raw.path = std::string(target.substr(0, question));
                if (question != std::string_view::npos) {
                    raw.query = std::string(target.substr(question + 1));
                }
            }
            first = false;
        } else if (!line.empty()) {
            const auto colon = line.find(':');
            raw.headers.emplace_back(
                Trim(line.substr(0, colon)),
                colon == std::string_view::npos ? std::string() : Trim(line.substr(colon + 1)));
        }
        lineStart = lineEnd + 2;
    }
    return raw;
}

std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// "a=1&b=2" into decoded pairs, in order; a repeated name is kept twice.
Pairs ParseForm(std::string_view text) {
    Pairs pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view item = text.substr(start, end - start);
        if (!item.empty()) {
            const auto equals = item.find('=');
            pairs.emplace_back(FormDecode(item.substr(0, equals)),
                               equals == std::string_view::npos
                                   ? std::string()
                                   : FormDecode(item.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

// The length of the first value named `name` in a form body as it came, still URL-encoded.
std::size_t EncodedLength(std::string_view body, std::string_view name) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view item = body.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (FormDecode(item.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? 0 : item.size() - equals - 1;
        }
        start = end + 1;
    }
    return 0;
}

std::optional<std::string> Find(const Pairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

RawRequest CurrentRaw() {
    const RawConnection* connection = CurrentConnection();
    return connection ? ParseRaw(connection->received) : RawRequest{};
}

std::string RandomHex(std::mt19937_64& random, std::size_t digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) {
        out += kDigits[random() & 15];
    }
    return out;
}

void ReplyJson(httplib::Response& response, const Json& body, int status = 200,
               bool asciiOnly = false) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', asciiOnly), kJsonType);
}

Json BaiduError(int code, const char* message, std::uint64_t logId) {
    return Json{{"error_code", code}, {"error_msg", message}, {"log_id", logId}};
}

// A well-formed recognition reply of exactly `bytes` bytes (at least the frame's length), made
// piece by piece as the client reads it, so the service itself never holds it. One line of
// recognised text takes up the room.
void ServeHuge(httplib::Response& response, std::size_t bytes, bool chunked) {
    static constexpr std::string_view kHead = R"({"words_result":[{"words":")";
    static constexpr std::string_view kTail = R"("}]})";
    const std::size_t total = std::max(bytes, kHead.size() + kTail.size());
    auto fill = [total](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        static const std::string kFiller(64 * 1024, 'x');
        const std::size_t tailStart = total - kTail.size();
        const std::size_t end = std::min(total, offset + length);
        while (offset < end) {
            std::string_view piece;
            if (offset < kHead.size()) {
                piece = kHead.substr(offset);
            } else if (offset >= tailStart) {
                piece = kTail.substr(offset - tailStart);
            } else {
                piece = std::string_view(kFiller).substr(0, tailStart - offset);
            }
            piece = piece.substr(0, end - offset);
            if (!sink.write(piece.data(), piece.size())) {
                return false;
            }
            offset += piece.size();
        }
        return true;
    };
    response.status = 200;
    if (chunked) {
        response.set_chunked_content_provider(
            kJsonType, [total, fill](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                return fill(offset, std::min<std::size_t>(64 * 1024, total - offset), sink);
            });
    } else {
        response.set_content_provider(total, kJsonType, fill);
    }
}

}  // namespace

std::optional<Mode> ModeFromName(std::string_view name) {
    if (name == "normal") {
        return Mode::kNormal;
    }
    if (name == "slow") {
        return Mode::kSlow;
    }
    if (name == "cut") {
        return Mode::kCut;
    }
    if (name == "non_json") {
        return Mode::kNonJson;
    }
    if (name == "http500") {
        return Mode::kHttp500;
    }
    if (name == "huge") {
        return Mode::kHuge;
    }
    if (name == "truncated") {
        return Mode::kTruncated;
    }
    return std::nullopt;
}

FakeOcrService::FakeOcrService(FakeSettings settings)
    : m_settings(std::move(settings)),
      m_random(std::random_device{}()),
      // Real log ids lie above 2^53, where a double no longer holds every integer.
      m_nextLogId(1'700'000'000'000'000'000ULL + (m_random() % 1'000'000'000ULL)) {
    m_issuedTokens.insert(m_settings.tokens.begin(), m_settings.tokens.end());
    if (!m_settings.logPath.empty()) {
        m_log = std::fopen(m_settings.logPath.c_str(), "ab");
    }
}

FakeOcrService::~FakeOcrService() {
    if (m_log) {
        std::fclose(m_log);
    }
}

bool FakeOcrService::LogOpen() const {
    return m_settings.logPath.empty() || m_log != nullptr;
}

void FakeOcrService::Install(httplib::Server& server) {
    // Every POST route reads its own body: httplib refuses form bodies above 8 KiB when it reads
    // them itself, and a picture is far larger.
    server.Post("/__fake/config", [this](const httplib::Request&, httplib::Response& response,
                                         const httplib::ContentReader& reader) {
        std::string body;
        reader([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        OnConfig(body, response);
    });
    server.Get("/oauth/2.0/token", ServeGet(&FakeOcrService::OnToken));
    server.Post("/oauth/2.0/token", ServePost(&FakeOcrService::OnToken));
    server.Post("/rest/2.0/ocr/v1/(general|general_basic|accurate_basic|accurate)",
                ServePost(&FakeOcrService::OnBaiduOcr));
    server.Post("/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile",
                ServePost(&FakeOcrService::OnPaddle));
    server.Get(".*", ServeGet(&FakeOcrService::OnUnknown));
    server.Post(".*", ServePost(&FakeOcrService::OnUnknown));
}

httplib::Server::Handler FakeOcrService::ServeGet(Route route) {
    return [this, route](const httplib::Request& request, httplib::Response& response) {
        Answer(route, request, request.body, response);
    };
}

httplib::Server::HandlerWithContentReader FakeOcrService::ServePost(Route route) {
    return [this, route](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) {
        std::string body;
        reader([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        Answer(route, request, body, response);
    };
}

// Every service request is logged first, then answered the way the current mode says.
void FakeOcrService::Answer(Route route, const httplib::Request& request, const std::string& body,
                            httplib::Response& response) {
    Log(body);
    Mode mode;
    int delayMs;
    std::size_t hugeBytes;
    bool hugeChunked;
    {
        std::lock_guard lock(m_mutex);
        mode = m_settings.mode;
        delayMs = m_settings.delayMs;
        hugeBytes = m_settings.hugeBytes;
        hugeChunked = m_settings.hugeChunked;
    }
    switch (mode) {
        case Mode::kSlow:
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            break;
        case Mode::kCut:
            if (const RawConnection* connection = CurrentConnection()) {
                ::shutdown(connection->socket, SHUT_RDWR);
            }
            return;
        case Mode::kNonJson:
            response.set_content("<html>oops</html>", "text/html");
            return;
        case Mode::kHttp500:
            response.status = 500;
            response.set_content("<html><body>500 Internal Server Error</body></html>",
                                 "text/html");
            return;
        case Mode::kHuge:
            ServeHuge(response, hugeBytes, hugeChunked);
            return;
        case Mode::kTruncated:
            (this->*route)(request, body, response);
            // A complete HTTP reply whose JSON stops half-way, as from a service that died while
            // writing it behind a proxy that had already sent the headers.
            response.body.resize(response.body.size() / 2);
            return;
        case Mode::kNormal:
            break;
    }
    (this->*route)(request, body, response);
}

void FakeOcrService::Log(const std::string& body) {
    std::lock_guard lock(m_mutex);
    if (!m_log) {
        return;
    }
    const RawRequest raw = CurrentRaw();
    Json headers = Json::array();
    for (const auto& [name, value] : raw.headers) {
        headers.push_back(Json::array({name, value}));
    }
    const QByteArray bytes(body.data(), static_cast<qsizetype>(body.size()));
    const Json line{{"method", raw.method},
                    {"path", raw.path},
                    {"query", raw.query},
                    {"headers", std::move(headers)},
                    {"body_base64", bytes.toBase64().toStdString()},
                    {"body_length", body.size()}};
    // Invalid UTF-8 in a path or header must not stop the log.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), m_log);
    std::fflush(m_log);
}

std::string FakeOcrService::NewToken() {
    const auto now = static_cast<long long>(std::time(nullptr));
    std::lock_guard lock(m_mutex);
    std::string token = "24." + RandomHex(m_random, 32) + ".2592000." + std::to_string(now) +
                        ".282335-" + std::to_string(10000000 + m_random() % 90000000);
    m_issuedTokens.insert(token);
    return token;
}

void FakeOcrService::OnToken(const httplib::Request&, const std::string&,
                             httplib::Response& response) {
    const Pairs query = ParseForm(CurrentRaw().query);
    std::string apiKey;
    std::string secretKey;
    {
        std::lock_guard lock(m_mutex);
        apiKey = m_settings.apiKey;
        secretKey = m_settings.secretKey;
    }
    if (Find(query, "grant_type") != "client_credentials") {
        ReplyJson(response,
                  Json{{"error", "unsupported_grant_type"},
                       {"error_description", "The authorization grant type is not supported"}},
                  400);
        return;
    }
    if (Find(query, "client_id") != apiKey) {
        ReplyJson(response,
                  Json{{"error", "invalid_client"}, {"error_description", "unknown client id"}},
                  401);
        return;
    }
    if (Find(query, "client_secret") != secretKey) {
        ReplyJson(response,
                  Json{{"error", "invalid_client"},
                       {"error_description", "Client authentication failed"}},
                  401);
        return;
    }
    const std::string token = NewToken();
    const auto now = static_cast<long long>(std::time(nullptr));
    std::string refresh;
    std::string sessionKey;
    std::string sessionSecret;
    {
        std::lock_guard lock(m_mutex);
        refresh = "25." + RandomHex(m_random, 32) + ".315360000." +
                  std::to_string(now + 315360000) + ".282335-" +
                  std::to_string(10000000 + m_random() % 90000000);
        sessionKey = "9mzd" + RandomHex(m_random, 60);
        sessionSecret = RandomHex(m_random, 32);
    }
    ReplyJson(response,
              Json{{"refresh_token", refresh},
                   {"expires_in", 2592000},
                   {"session_key", sessionKey},
                   {"access_token", token},
                   {"scope", "public brain_all_scope brain_ocr_general brain_ocr_general_basic"},
                   {"session_secret", sessionSecret}});
}

void FakeOcrService::OnBaiduOcr(const httplib::Request& request, const std::string& body,
                                httplib::Response& response) {
    const RawRequest raw = CurrentRaw();
    const std::uint64_t logId = m_nextLogId.fetch_add(7919);
    const std::optional<std::string> token = Find(ParseForm(raw.query), "access_token");
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        if (!token || m_issuedTokens.count(*token) == 0) {
            ReplyJson(response, BaiduError(110, "Access token invalid or no longer valid", logId));
            return;
        }
        if (m_settings.expireTokens || m_expiredTokens.count(*token) != 0) {
            ReplyJson(response, BaiduError(111, "Access token expired", logId));
            return;
        }
        lines = m_settings.lines;
        if (m_settings.errorBesideLinesCode != 0) {
            ReplyJson(response, Json{{"log_id", logId},
                                     {"error_code", m_settings.errorBesideLinesCode},
                                     {"error_msg", m_settings.errorBesideLinesMessage},
                                     {"words_result_num", 0},
                                     {"words_result", Json::array()}});
            return;
        }
    }
    const Pairs form = ParseForm(body);
    const std::optional<std::string> image = Find(form, "image");
    const std::optional<std::string> url = Find(form, "url");
    // A picture by address is never fetched: this service must not reach beyond the machine.
    if (!(url && !url->empty() && (!image || image->empty()))) {
        switch (CheckBase64Image(image.value_or(std::string()), EncodedLength(body, "image"))) {
            case ImageVerdict::kMissing:
                ReplyJson(response, BaiduError(216101, "not enough param", logId));
                return;
            case ImageVerdict::kTooLarge:
            case ImageVerdict::kBadSize:
                ReplyJson(response, BaiduError(216202, "image size error", logId));
                return;
            case ImageVerdict::kNotBase64:
            case ImageVerdict::kNotDecodable:
                ReplyJson(response, BaiduError(216201, "image format error", logId));
                return;
            case ImageVerdict::kGood:
                break;
        }
    }
    const bool withLocation = request.matches.size() > 1 && request.matches[1] == "general";
    Json words = Json::array();
    int top = 10;
    for (const std::string& line : lines) {
        Json entry{{"words", line}};
        if (withLocation) {
            entry["location"] = Json{{"top", top},
                                     {"left", 10},
                                     {"width", 16 * static_cast<int>(line.size())},
                                     {"height", 24}};
        }
        words.push_back(std::move(entry));
        top += 30;
    }
    ReplyJson(response, Json{{"log_id", logId},
                             {"words_result_num", lines.size()},
                             {"words_result", std::move(words)}});
}

void FakeOcrService::OnPaddle(const httplib::Request&, const std::string& body,
                              httplib::Response& response) {
    std::vector<std::string> lines;
    bool rawUtf8;
    {
        std::lock_guard lock(m_mutex);
        lines = m_settings.lines;
        rawUtf8 = m_settings.paddleRawUtf8;
    }
    const Json request = Json::parse(body, nullptr, false);
    std::string image;
    if (request.is_object() && request.contains("image") && request["image"].is_string()) {
        image = request["image"].get<std::string>();
    }
    const char* problem = nullptr;
    switch (CheckBase64Image(image, image.size())) {
        case ImageVerdict::kMissing:
            problem =
                "The request should be a JSON object with a member \"image\" holding Base64 text.";
            break;
        case ImageVerdict::kTooLarge:
        case ImageVerdict::kBadSize:
            problem = "The image is too small or too large.";
            break;
        case ImageVerdict::kNotBase64:
        case ImageVerdict::kNotDecodable:
            problem = "The image could not be decoded.";
            break;
        case ImageVerdict::kGood:
            break;
    }
    if (problem) {
        ReplyJson(response, Json{{"msg", problem}, {"result", Json::array()}, {"status", "-1"}},
                  200, !rawUtf8);
        return;
    }
    Json data = Json::array();
    int top = 10;
    for (const std::string& line : lines) {
        const int right = 10 + 16 * static_cast<int>(line.size());
        data.push_back(
            Json{{"text", line},
                 {"confidence", 0.99},
                 {"text_box_position",
                  Json::array({Json::array({10, top}), Json::array({right, top}),
                               Json::array({right, top + 24}), Json::array({10, top + 24})})}});
        top += 30;
    }
    ReplyJson(response,
              Json{{"msg", ""},
                   {"result", Json::array({Json{{"data", std::move(data)}, {"save_path", ""}}})},
                   {"status", "000"}},
              200, !rawUtf8);
}

void FakeOcrService::OnUnknown(const httplib::Request&, const std::string&,
                               httplib::Response& response) {
    response.status = 404;
    response.set_content("<html><body>404 Not Found</body></html>", "text/html");
}

void FakeOcrService::OnConfig(const std::string& text, httplib::Response& response) {
    const Json body = Json::parse(text, nullptr, false);
    auto refuse = [&response](const std::string& why) {
        ReplyJson(response, Json{{"ok", false}, {"error", why}}, 400);
    };
    if (!body.is_object()) {
        refuse("the body must be a JSON object");
        return;
    }
    // Check everything before changing anything, so a bad request leaves the switches as they were.
    FakeSettings next;
    std::set<std::string> expire;
    {
        std::lock_guard lock(m_mutex);
        next = m_settings;
    }
    for (const auto& [name, value] : body.items()) {
        if (name == "mode" && value.is_string()) {
            const auto mode = ModeFromName(value.get<std::string>());
            if (!mode) {
                refuse("unknown mode " + value.get<std::string>());
                return;
            }
            next.mode = *mode;
        } else if (name == "delay_ms" && value.is_number_integer() && value.get<long long>() >= 0 &&
                   value.get<long long>() <= 600000) {
            next.delayMs = value.get<int>();
        } else if (name == "bytes" && value.is_number_unsigned() &&
                   value.get<std::uint64_t>() <= 4'000'000'000ULL) {
            next.hugeBytes = value.get<std::size_t>();
        } else if (name == "chunked" && value.is_boolean()) {
            next.hugeChunked = value.get<bool>();
        } else if (name == "paddle_raw_utf8" && value.is_boolean()) {
            next.paddleRawUtf8 = value.get<bool>();
        } else if (name == "expire_tokens" && value.is_boolean()) {
            next.expireTokens = value.get<bool>();
        } else if (name == "expire_token" && value.is_string()) {
            expire.insert(value.get<std::string>());
        } else if (name == "lines" && value.is_array()) {
            next.lines.clear();
            for (const auto& line : value) {
                if (!line.is_string()) {
                    refuse("lines must be texts");
                    return;
                }
                next.lines.push_back(line.get<std::string>());
            }
        } else if (name == "error_beside_lines" && value.is_object() &&
                   value.value("code", Json()).is_number_integer() &&
                   value.value("msg", Json()).is_string()) {
            next.errorBesideLinesCode = value["code"].get<int>();
            next.errorBesideLinesMessage = value["msg"].get<std::string>();
        } else if ((name == "api_key" || name == "secret_key") && value.is_string()) {
            (name == "api_key" ? next.apiKey : next.secretKey) = value.get<std::string>();
        } else {
            refuse("unknown or malformed member " + name);
            return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_settings = std::move(next);
        m_expiredTokens.insert(expire.begin(), expire.end());
    }
    ReplyJson(response, Json{{"ok", true}});
}

}  // namespace quillorn::fake
