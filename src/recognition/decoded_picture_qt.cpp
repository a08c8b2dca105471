#include "recognition/decoded_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace quillorn {
namespace {

DecodedPicture Failed(std::string error) {
    DecodedPicture picture;
    picture.error = std::move(error);
    return picture;
}

}  // namespace

DecodedPicture DecodeToPlainBmp(std::span<const std::uint8_t> bytes) {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    if (!device.open(QIODevice::ReadOnly)) {
        return Failed("the picture could not be read");
    }
    QImageReader reader(&device);
    // The header's size, read before any pixel is decoded.
    const QSize size = reader.size();
    if (size.isValid() &&
        static_cast<std::int64_t>(size.width()) * size.height() > kMaxPicturePixels) {
        return Failed("the picture is " + std::to_string(size.width()) + " x " +
                      std::to_string(size.height()) + " pixels, more than the " +
                      std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels accepted");
    }
    // The toolkit's own cap (128 MB) is below what the pixel limit allows at 4 bytes a pixel.
    constexpr std::int64_t kMebibyte = std::int64_t{1024} * 1024;
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / kMebibyte) + 1);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return Failed("not a readable BMP, PNG or JPEG image");
    }
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(opaque);
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    QByteArray bmp;
    QBuffer sink(&bmp);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "BMP")) {
        return Failed("the picture could not be converted");
    }
    DecodedPicture picture;
    picture.ok = true;
    picture.bmp.assign(bmp.begin(), bmp.end());
    return picture;
}

}  // namespace quillorn
