#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "codec/byte_buffer.h"
#include "net/web_error.h"

namespace quillorn {

inline constexpr char kBaiduBaseAddress[] = "https://aip.baidubce.com";
inline constexpr char kPaddleBaseAddress[] = "https://www.paddlepaddle.org.cn";

// Where the two services live. An empty address means the built-in one; the program fills these
// from the [endpoints] settings (a test server, a proxy gateway, a private deployment).
struct OcrServiceAddresses {
    std::string baidu;
    std::string paddle;
    // A PEM file of further trusted certificates, handed to every request; empty for none.
    std::string caFile;
};

// The requests of the Baidu OCR API and of the PaddleHub demonstration model. Each call performs
// one blocking POST (30 s per phase, 65 s in all) and returns the reply unparsed; a failed exchange
// gives empty text, and its reason goes to `error` when one is given (an HTTP error status keeps
// its body). The client keeps nothing between calls. A stop request on `stopToken` ends the call
// under way soon after, with the kind kCancelled.
class OcrServiceClient {
public:
    OcrServiceClient() = default;
    explicit OcrServiceClient(OcrServiceAddresses addresses, std::stop_token stopToken = {});

    // The token reply, bytes unchanged up to the first NUL.
    AnsiText GetAccessToken(const AnsiText& secretKey, const AnsiText& apiKey,
                            WebError* error = nullptr) const;
    // model 0 general_basic, 1 general, 2 accurate_basic, 3 accurate, else general_basic. The
    // recognition replies stay the UTF-8 the service sent (up to the first NUL): the lines they
    // hold may be in any script, and are read with JsonDocument::ParseUtf8.
    Utf8Text RecognizeUrl(const AnsiText& accessToken, const AnsiText& imageUrl, std::int32_t model,
                          WebError* error = nullptr) const;
    Utf8Text RecognizePaddle(const AnsiText& base64, WebError* error = nullptr) const;
    Utf8Text RecognizeGeneral(const AnsiText& accessToken, const AnsiText& base64,
                              WebError* error = nullptr) const;

private:
    std::string Baidu() const;
    std::string Paddle() const;
    ByteBuffer Post(const std::string& url, const std::string& body, const std::string& headers,
                    WebError* error) const;

    OcrServiceAddresses m_addresses;
    std::stop_token m_stopToken;
};

}  // namespace quillorn
