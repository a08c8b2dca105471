#pragma once

#include <cstdint>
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
// one blocking POST (30 s per phase) and returns the reply unparsed; a failed exchange gives empty
// text, and its reason goes to `error` when one is given (an HTTP error status keeps its body).
// The client keeps nothing between calls.
class OcrServiceClient {
public:
    OcrServiceClient() = default;
    explicit OcrServiceClient(OcrServiceAddresses addresses);

    // The token reply, bytes unchanged up to the first NUL.
    AnsiText GetAccessToken(const AnsiText& secretKey, const AnsiText& apiKey,
                            WebError* error = nullptr) const;
    // model 0 general_basic, 1 general, 2 accurate_basic, 3 accurate, else general_basic; the
    // reply converted from UTF-8 to code page 936.
    AnsiText RecognizeUrl(const AnsiText& accessToken, const AnsiText& imageUrl, std::int32_t model,
                          WebError* error = nullptr) const;
    // The PaddleHub reply converted from UTF-8 to code page 936.
    AnsiText RecognizePaddle(const AnsiText& base64, WebError* error = nullptr) const;
    // The general recognition reply converted from UTF-8 to code page 936.
    AnsiText RecognizeGeneral(const AnsiText& accessToken, const AnsiText& base64,
                              WebError* error = nullptr) const;

private:
    std::string Baidu() const;
    std::string Paddle() const;
    ByteBuffer Post(const std::string& url, const std::string& body, const std::string& headers,
                    WebError* error) const;

    OcrServiceAddresses m_addresses;
};

}  // namespace quillorn
