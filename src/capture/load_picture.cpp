#include "capture/load_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>

namespace quillorn {

namespace {

std::optional<Picture::Kind> KindOfFormat(const QByteArray& format) {
    if (format == "ico" || format == "cur") {
        return Picture::Kind::Icon;
    }
    // Raster formats only: a vector or metafile picture has no pixel size of its own, and the
    // callers draw pictures at their natural size.
    if (format == "bmp" || format == "png" || format == "jpeg" || format == "jpg" ||
        format == "gif" || format == "ppm" || format == "pgm" || format == "pbm") {
        return Picture::Kind::Bitmap;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Picture> LoadPicture(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // The bytes are only read while decoding, so a view over them saves a copy of a full-screen
    // snapshot.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer device;
    device.setData(data);
    if (!device.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&device);
    const std::optional<Picture::Kind> kind = KindOfFormat(reader.format());
    if (!kind) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    if (*kind == Picture::Kind::Bitmap) {
        return Picture{Picture::Kind::Bitmap, std::move(image), QIcon()};
    }
    // An icon file may carry several sizes; the window system picks the one it needs.
    QIcon icon(QPixmap::fromImage(image));
    while (reader.jumpToNextImage() && reader.read(&image)) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return Picture{Picture::Kind::Icon, QImage(), std::move(icon)};
}

}  // namespace quillorn
