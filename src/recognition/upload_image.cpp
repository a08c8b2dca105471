#include "recognition/detail/upload_image.h"

#include "codec/base64.h"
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

}  // namespace quillorn
