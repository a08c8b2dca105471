#include "recognition/detail/bmp_pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace quillorn {
namespace {

constexpr std::size_t kHeaderSize = 54;

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void WriteU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::size_t Stride(int width, int bytesPerPixel) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel) + 3) / 4 * 4;
}

}  // namespace

std::optional<BmpPixels> ReadBmpPixels(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderSize || file[0] != 'B' || file[1] != 'M') {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(ReadU32(file, 18));
    const auto storedHeight = static_cast<std::int32_t>(ReadU32(file, 22));
    const int depth = file[28] | file[29] << 8;
    const std::uint32_t compression = ReadU32(file, 30);
    const std::uint32_t dataOffset = ReadU32(file, 10);
    if ((depth != 24 && depth != 32) || compression != 0 || width <= 0 || storedHeight == 0 ||
        storedHeight == std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    BmpPixels pixels;
    pixels.width = width;
    pixels.height = storedHeight < 0 ? -storedHeight : storedHeight;
    pixels.bytesPerPixel = depth / 8;
    const std::size_t stride = Stride(pixels.width, pixels.bytesPerPixel);
    const std::size_t rowBytes =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.bytesPerPixel);
    if (dataOffset > file.size() ||
        (file.size() - dataOffset) / stride < static_cast<std::size_t>(pixels.height)) {
        return std::nullopt;
    }
    pixels.data.resize(rowBytes * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        // A positive height stores the bottom row first.
        const int stored = storedHeight > 0 ? pixels.height - 1 - y : y;
        std::memcpy(pixels.data.data() + rowBytes * static_cast<std::size_t>(y),
                    file.data() + dataOffset + stride * static_cast<std::size_t>(stored), rowBytes);
    }
    return pixels;
}

ByteBuffer WriteBmp(const BmpPixels& pixels) {
    const std::size_t stride = Stride(pixels.width, pixels.bytesPerPixel);
    const std::size_t rowBytes =
        static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.bytesPerPixel);
    const std::size_t imageSize = stride * static_cast<std::size_t>(pixels.height);
    ByteBuffer file(kHeaderSize + imageSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteU32(&file[2], static_cast<std::uint32_t>(file.size()));
    WriteU32(&file[10], kHeaderSize);
    WriteU32(&file[14], 40);
    WriteU32(&file[18], static_cast<std::uint32_t>(pixels.width));
    WriteU32(&file[22], static_cast<std::uint32_t>(pixels.height));
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(pixels.bytesPerPixel * 8);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(
            file.data() + kHeaderSize + stride * static_cast<std::size_t>(pixels.height - 1 - y),
            pixels.at(0, y), rowBytes);
    }
    return file;
}

BmpPixels PadToMinSide(const BmpPixels& pixels, int minSide) {
    BmpPixels padded;
    padded.width = std::max(pixels.width, minSide);
    padded.height = std::max(pixels.height, minSide);
    padded.bytesPerPixel = pixels.bytesPerPixel;
    padded.data.resize(static_cast<std::size_t>(padded.width) *
                       static_cast<std::size_t>(padded.height) *
                       static_cast<std::size_t>(padded.bytesPerPixel));
    const int left = (padded.width - pixels.width) / 2;
    const int top = (padded.height - pixels.height) / 2;
    std::uint8_t* out = padded.data.data();
    for (int y = 0; y < padded.height; ++y) {
        const int sourceY = std::clamp(y - top, 0, pixels.height - 1);
        for (int x = 0; x < padded.width; ++x) {
            const int sourceX = std::clamp(x - left, 0, pixels.width - 1);
            out = std::copy_n(pixels.at(sourceX, sourceY), padded.bytesPerPixel, out);
        }
    }
    return padded;
}

BmpPixels ScaleToMaxSide(const BmpPixels& pixels, int maxSide) {
    const int longer = std::max(pixels.width, pixels.height);
    if (longer <= maxSide) {
        return pixels;
    }
    BmpPixels scaled;
    const auto scaleSide = [&](int side) {
        return std::max(
            1, static_cast<int>((static_cast<long long>(side) * maxSide + longer / 2) / longer));
    };
    scaled.width = std::min(maxSide, scaleSide(pixels.width));
    scaled.height = std::min(maxSide, scaleSide(pixels.height));
    scaled.bytesPerPixel = pixels.bytesPerPixel;
    scaled.data.resize(static_cast<std::size_t>(scaled.width) *
                       static_cast<std::size_t>(scaled.height) *
                       static_cast<std::size_t>(scaled.bytesPerPixel));
    // Each new pixel covers source columns [x0, x1) and rows [y0, y1), at least one of each.
    const auto span = [](int index, int source, int target) {
        const int first = static_cast<int>(static_cast<long long>(index) * source / target);
        const int last = static_cast<int>(static_cast<long long>(index + 1) * source / target);
        return std::pair{first, std::max(last, first + 1)};
    };
    std::uint8_t* out = scaled.data.data();
    std::uint32_t sums[4];
    for (int y = 0; y < scaled.height; ++y) {
        const auto [y0, y1] = span(y, pixels.height, scaled.height);
        for (int x = 0; x < scaled.width; ++x) {
            const auto [x0, x1] = span(x, pixels.width, scaled.width);
            std::fill(std::begin(sums), std::end(sums), 0U);
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* pixel = pixels.at(sx, sy);
                    for (int c = 0; c < scaled.bytesPerPixel; ++c) {
                        sums[c] += pixel[c];
                    }
                }
            }
            const auto count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < scaled.bytesPerPixel; ++c) {
                *out++ = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
    return scaled;
}

}  // namespace quillorn
