#include "ocrclient/ocr_service_client.h"

#include <cstring>
#include <utility>

#include "codec/url_encode.h"
#include "net/web_request.h"
#include "ocrclient/detail/query_value_encode.h"

namespace quillorn {

namespace {

constexpr std::int32_t kTimeoutSeconds = 30;

// The services have seen these exact header texts for years; keep them byte for byte.
constexpr const char* kTokenHeaders = "Content-Type: application/json;charset=UTF-8";
constexpr const char* kUrlFormHeaders =
    "Content-Type: application/x-www-form-urlencoded;charset=UTF-8";
constexpr const char* kPaddleHeaders =
    "Accept: application/json, text/json, */*\r\n"
    "Content-Type: application/json; charset=UTF-8\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/61.0.3163.100 Safari/537.36";
constexpr const char* kGeneralHeaders =
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/61.0.3163.100 Safari/537.36";

const char* ModelPath(std::int32_t model) {
    switch (model) {
        case 1:
            return "general";
        case 2:
            return "accurate_basic";
        case 3:
            return "accurate";
        default:
            return "general_basic";
    }
}

// A configured address may end in "/"; the paths below start with one.
std::string BaseAddress(const std::string& configured, const char* builtIn) {
    std::string base = configured.empty() ? builtIn : configured;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

AnsiText UpToNul(const ByteBuffer& bytes) {
    if (bytes.empty()) {
        return AnsiText();
    }
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    return AnsiText(data, strnlen(data, bytes.size()));
}

}  // namespace

OcrServiceClient::OcrServiceClient(OcrServiceAddresses addresses, std::stop_token stopToken)
    : m_addresses(std::move(addresses)), m_stopToken(std::move(stopToken)) {}

std::string OcrServiceClient::Baidu() const {
    return BaseAddress(m_addresses.baidu, kBaiduBaseAddress);
}

std::string OcrServiceClient::Paddle() const {
    return BaseAddress(m_addresses.paddle, kPaddleBaseAddress);
}

ByteBuffer OcrServiceClient::Post(const std::string& url, const std::string& body,
                                  const std::string& headers, WebError* error) const {
    WebRequestOptions options;
    options.url = url;
    options.method = kHttpPost;
    options.body = body;
    options.headers = headers;
    options.timeoutSeconds = kTimeoutSeconds;
    options.caFile = m_addresses.caFile;
    options.stopToken = m_stopToken;
    WebReply reply = WebRequest(options);
    if (error != nullptr) {
        *error = std::move(reply.error);
    }
    return std::move(reply.body);
}

AnsiText OcrServiceClient::GetAccessToken(const AnsiText& secretKey, const AnsiText& apiKey,
                                          WebError* error) const {
    const std::string url = Baidu() +
                            "/oauth/2.0/token?grant_type=client_credentials&client_secret=" +
                            EncodeQueryValue(secretKey) + "&client_id=" + EncodeQueryValue(apiKey);
    return UpToNul(Post(url, std::string(), kTokenHeaders, error));
}

Utf8Text OcrServiceClient::RecognizeUrl(const AnsiText& accessToken, const AnsiText& imageUrl,
                                        std::int32_t model, WebError* error) const {
    const std::string url = Baidu() + "/rest/2.0/ocr/v1/" + ModelPath(model) +
                            "?access_token=" + EncodeQueryValue(accessToken);
    const std::string body = "url=" + EncodeQueryValue(imageUrl) +
                             "&detect_direction=false&paragraph=false&probability=false";
    return UpToNul(Post(url, body, kUrlFormHeaders, error));
}

Utf8Text OcrServiceClient::RecognizePaddle(const AnsiText& base64, WebError* error) const {
    // Base64 text needs no JSON escaping, so the body is written by hand without spaces.
    const std::string url =
        Paddle() + "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile";
    return UpToNul(Post(url, "{\"image\":\"" + base64 + "\"}", kPaddleHeaders, error));
}

Utf8Text OcrServiceClient::RecognizeGeneral(const AnsiText& accessToken, const AnsiText& base64,
                                            WebError* error) const {
    const std::string url =
        Baidu() + "/rest/2.0/ocr/v1/general?access_token=" + EncodeQueryValue(accessToken);
    return UpToNul(
        Post(url, "image=" + UrlEncode(std::string_view(base64)), kGeneralHeaders, error));
}

}  // namespace quillorn
