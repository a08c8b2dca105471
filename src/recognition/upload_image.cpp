#include "recognition/detail/upload_image.h"

#include <algorithm>

#include "codec/base64.h"
#include "recognition/detail/bmp_pixels.h"
#include "recognition/detail/png_encoder.h"

namespace quillorn {

namespace {
std::size_t Base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}
}  // namespace

std::string EncodeImageForUpload(const ByteBuffer& image) {
    if (Base64Length(image.size()) <= kServiceBase64Limit) {
        return Base64Encode(image);
    }
    const ByteBuffer png = EncodeBmpAsPng(image);
    return Base64Encode(png.empty() ? image : png);
}

std::size_t UrlEncodedLength(std::string_view base64) {
    // Letters and digits stay; "+", "/" and "=" become "%2b", "%2f" and "%3d".
    const auto escaped = static_cast<std::size_t>(std::count_if(
        base64.begin(), base64.end(), [](char c) { return c == '+' || c == '/' || c == '='; }));
    return base64.size() + 2 * escaped;
}

BaiduUpload PrepareBaiduUpload(const ByteBuffer& image) {
    ByteBuffer reshaped;
    const ByteBuffer* file = &image;
    if (const std::optional<BmpPixels> pixels = ReadBmpPixels(image)) {
        const int shorter = std::min(pixels->width, pixels->height);
        const int longer = std::max(pixels->width, pixels->height);
        if (shorter < kBaiduMinSide || longer > kBaiduMaxSide) {
            reshaped =
                WriteBmp(PadToMinSide(ScaleToMaxSide(*pixels, kBaiduMaxSide), kBaiduMinSide));
            file = &reshaped;
        }
    }
    BaiduUpload upload;
    upload.base64 = Base64Encode(*file);
    upload.encodedBytes = UrlEncodedLength(upload.base64);
    if (upload.encodedBytes <= kBaiduEncodedLimit) {
        return upload;
    }
    if (const ByteBuffer png = EncodeBmpAsPng(*file); !png.empty()) {
        std::string base64 = Base64Encode(png);
        const std::size_t encoded = UrlEncodedLength(base64);
        if (encoded <= kBaiduEncodedLimit) {
            return {std::move(base64), encoded, false};
        }
        upload.encodedBytes = std::min(upload.encodedBytes, encoded);
    }
    upload.base64.clear();
    upload.tooLarge = true;
    return upload;
}

}  // namespace quillorn
