#include <QBuffer>
#include <QImage>

#include "recognition/detail/png_encoder.h"

namespace quillorn {

ByteBuffer EncodeBmpAsPng(std::span<const std::uint8_t> bmp) {
    QImage decoded;
    if (!decoded.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP")) {
        return {};
    }
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (!decoded.save(&sink, "PNG")) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    return ByteBuffer(bytes, bytes + png.size());
}

}  // namespace quillorn
