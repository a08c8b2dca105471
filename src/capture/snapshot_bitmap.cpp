#include "capture/detail/snapshot_bitmap.h"

#include "capture/load_picture.h"

#include <bit>
#include <cstring>

namespace quillorn {

namespace {

void PutU16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | in[offset + static_cast<std::size_t>(i)];
    }
    return value;
}

constexpr std::int32_t kBitsPerPixel = 32;

}  // namespace

void WriteSnapshotHeader(std::uint8_t* out, std::int32_t width, std::int32_t height) {
    const auto imageSize =
        static_cast<std::uint32_t>(width) * 4U * static_cast<std::uint32_t>(height);
    std::memset(out, 0, kSnapshotHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out + 2, static_cast<std::uint32_t>(kSnapshotHeaderSize) + imageSize);
    PutU32(out + 10, static_cast<std::uint32_t>(kSnapshotHeaderSize));
    PutU32(out + 14, 40);
    PutU32(out + 18, static_cast<std::uint32_t>(width));
    PutU32(out + 22, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    PutU16(out + 26, 1);
    PutU16(out + 28, kBitsPerPixel);
    PutU32(out + 34, imageSize);
    // Compression, resolutions and colour counts stay 0.
}

ByteBuffer SnapshotFromImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QImage converted;
    const QImage* source = &image;
    // Premultiplied pixels of a screen are opaque, so their bytes equal the straight ones.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        converted = image.convertToFormat(QImage::Format_RGB32);
        source = &converted;
    }
    const int width = source->width();
    const int height = source->height();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    ByteBuffer bmp(kSnapshotHeaderSize + stride * static_cast<std::size_t>(height));
    WriteSnapshotHeader(bmp.data(), width, height);
    std::uint8_t* rows = bmp.data() + kSnapshotHeaderSize;
    for (int y = 0; y < height; ++y) {
        const uchar* from = source->constScanLine(height - 1 - y);
        std::uint8_t* to = rows + stride * static_cast<std::size_t>(y);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, from, stride);
        } else {
            const auto* pixels = reinterpret_cast<const QRgb*>(from);
            for (int x = 0; x < width; ++x, to += 4) {
                to[0] = static_cast<std::uint8_t>(qBlue(pixels[x]));
                to[1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
                to[2] = static_cast<std::uint8_t>(qRed(pixels[x]));
                to[3] = static_cast<std::uint8_t>(qAlpha(pixels[x]));
            }
        }
    }
    return bmp;
}

SnapshotView ViewSnapshot(std::span<const std::uint8_t> snapshot) {
    if (snapshot.size() >= kSnapshotHeaderSize && snapshot[0] == 'B' && snapshot[1] == 'M' &&
        GetU32(snapshot, 10) == kSnapshotHeaderSize && GetU32(snapshot, 14) == 40 &&
        (GetU32(snapshot, 28) & 0xFFFFU) == kBitsPerPixel && GetU32(snapshot, 30) == 0 &&
        std::endian::native == std::endian::little) {
        const auto width = static_cast<std::int32_t>(GetU32(snapshot, 18));
        const auto height = static_cast<std::int32_t>(GetU32(snapshot, 22));
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        if (width > 0 && height > 0 &&
            (snapshot.size() - kSnapshotHeaderSize) / stride >= static_cast<std::size_t>(height)) {
            return {QImage(snapshot.data() + kSnapshotHeaderSize, width, height,
                           static_cast<qsizetype>(stride), QImage::Format_RGB32),
                    true};
        }
    }
    std::optional<Picture> picture = LoadPicture(snapshot);
    if (!picture || picture->kind != Picture::Kind::Bitmap) {
        return {};
    }
    return {std::move(picture->bitmap), false};
}

}  // namespace quillorn
