#include "app/upload_image.h"

#include <QBuffer>
#include <QImage>

#include "codec/base64.h"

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
    QImage decoded;
    if (!decoded.loadFromData(image.data(), static_cast<int>(image.size()), "BMP")) {
        return Base64Encode(image);
    }
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (!decoded.save(&sink, "PNG")) {
        return Base64Encode(image);
    }
    return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                  static_cast<std::size_t>(png.size())));
}

}  // namespace quillorn
