#pragma once

#include <string>
#include <string_view>

#include "codec/byte_buffer.h"

namespace quillorn {

// Both services refuse an image whose Base64 text exceeds 4 MiB.
inline constexpr std::size_t kServiceBase64Limit = std::size_t{4} * 1024 * 1024;

// The Baidu service's documented limits: 4 MiB for the picture after Base64 and URL encoding (its
// form body makes each "+", "/" and "=" three characters), and each side from 15 to 4096 pixels.
inline constexpr std::size_t kBaiduEncodedLimit = std::size_t{4} * 1024 * 1024;
inline constexpr int kBaiduMinSide = 15;
inline constexpr int kBaiduMaxSide = 4096;

// The Base64 text sent for `image`: the BMP itself while it fits the services' limit, else the
// same pixels as PNG, which both services accept, so that a large selection still goes through.
std::string EncodeImageForUpload(const ByteBuffer& image);

struct BaiduUpload {
    std::string base64;            // the picture to send
    std::size_t encodedBytes = 0;  // its length once URL-encoded, as the service counts it
    bool tooLarge = false;         // even as PNG it exceeds the limit; base64 is then empty
};

// The picture as the Baidu service takes it: a BMP whose shorter side is under 15 pixels is padded
// with its edge colour, one whose longer side is over 4096 scaled down to it; then the BMP goes
// while its encoded form fits the limit, else the same pixels as PNG, else nothing.
BaiduUpload PrepareBaiduUpload(const ByteBuffer& image);

// The length of Base64 text once URL-encoded in a form body.
std::size_t UrlEncodedLength(std::string_view base64);

}  // namespace quillorn
