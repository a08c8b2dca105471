#include "image_check.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace quillorn::fake {

namespace {
constexpr std::size_t kMaxSentBytes = 4 * 1024 * 1024;
constexpr int kMinSide = 15;
constexpr int kMaxSide = 4096;
}  // namespace

ImageVerdict CheckBase64Image(std::string_view base64, std::size_t sentLength) {
    if (base64.empty()) {
        return ImageVerdict::kMissing;
    }
    if (sentLength > kMaxSentBytes) {
        return ImageVerdict::kTooLarge;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(base64.data(), static_cast<qsizetype>(base64.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return ImageVerdict::kNotBase64;
    }
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "bmp" && format != "png" && format != "jpeg") {
        return ImageVerdict::kNotDecodable;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return ImageVerdict::kNotDecodable;
    }
    if (image.width() < kMinSide || image.height() < kMinSide || image.width() > kMaxSide ||
        image.height() > kMaxSide) {
        return ImageVerdict::kBadSize;
    }
    return ImageVerdict::kGood;
}

}  // namespace quillorn::fake
