#include "capture/bitmap_crop.h"

#include <array>
#include <limits>

namespace quillorn {

namespace {

constexpr std::size_t kHeadersSize = 54;
constexpr std::size_t kColourTableSize = 1024;

// Little-endian field; bytes past the end of the source read as zero.
std::uint32_t ReadField(std::span<const std::uint8_t> source, std::size_t offset,
                        std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (offset + i < source.size()) {
            value |= std::uint32_t{source[offset + i]} << (8 * i);
        }
    }
    return value;
}

void WriteField(std::uint8_t* at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Rows are padded to a multiple of 4 bytes. Computed in 64 bits: a hostile width of 2^31 pixels
// at 32 bits per pixel overflows 32-bit arithmetic.
std::int64_t Stride(std::int64_t pixels, std::int64_t bitsPerPixel) {
    return ((pixels * bitsPerPixel + 31) >> 5) << 2;
}

}  // namespace

ByteBuffer CropBitmap(std::span<const std::uint8_t> source, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height) {
    const auto sourceWidth = static_cast<std::int32_t>(ReadField(source, 18, 4));
    const auto sourceHeight = static_cast<std::int32_t>(ReadField(source, 22, 4));
    const auto depth = static_cast<std::int16_t>(ReadField(source, 28, 2));
    const std::uint32_t compression = ReadField(source, 30, 4);

    if (compression != 0) {
        return {};
    }
    std::int64_t bytesPerPixel = 0;
    switch (depth) {
        case 8:
        case 16:
        case 24:
        case 32:
            bytesPerPixel = depth / 8;
            break;
        default:
            // Depths below 8 are packed several pixels to a byte; other values are no BMP depth.
            return {};
    }
    const std::size_t dataOffset = kHeadersSize + (depth == 8 ? kColourTableSize : 0);

    std::int64_t left = x < 0 ? 0 : x;
    std::int64_t top = y < 0 ? 0 : y;
    // A negative stored height (a top-down source) always fails the second test, as does the
    // empty source, which reads as 0 x 0.
    if (left > sourceWidth || top > sourceHeight) {
        return {};
    }
    if (width < 1 || height < 1) {
        return {};
    }
    std::int64_t cropWidth = width;
    std::int64_t cropHeight = height;
    if (left + cropWidth > sourceWidth) {
        cropWidth = sourceWidth - left;
    }
    if (top + cropHeight > sourceHeight) {
        cropHeight = sourceHeight - top;
    }
    // x or y on the far edge leaves nothing to cut; such a file would hold no pixel.
    if (cropWidth < 1 || cropHeight < 1) {
        return {};
    }

    const std::int64_t sourceStride = Stride(sourceWidth, depth);
    const std::int64_t resultStride = Stride(cropWidth, depth);

    // Every byte of the selected pixels must lie inside the source; the 0 to 3 bytes that follow
    // a row's pixels may reach past the end of the last stored row and are then zero. The top row
    // of the rectangle is the last one read; the rows stored above it are checked by division
    // first, since hostile sizes overflow even 64-bit products.
    const auto sourceSize = static_cast<std::int64_t>(source.size());
    const auto pixelBytes =
        static_cast<std::int64_t>(source.size()) - static_cast<std::int64_t>(dataOffset);
    const std::int64_t rowsAbove = sourceHeight - top - 1;
    if (pixelBytes < 0 || (rowsAbove > 0 && sourceStride > pixelBytes / rowsAbove)) {
        return {};
    }
    const std::int64_t topRow =
        static_cast<std::int64_t>(dataOffset) + rowsAbove * sourceStride + left * bytesPerPixel;
    if (topRow + cropWidth * bytesPerPixel > sourceSize) {
        return {};
    }
    // Position of the rectangle's bottom-left pixel within the source's pixel data.
    const std::int64_t start =
        sourceStride * (sourceHeight - cropHeight - top) + left * bytesPerPixel;

    const std::int64_t imageSize = resultStride * cropHeight;
    const std::int64_t fileSize = static_cast<std::int64_t>(dataOffset) + imageSize;
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        return {};
    }

    std::array<std::uint8_t, kHeadersSize> headers{};
    headers[0] = 'B';
    headers[1] = 'M';
    WriteField(&headers[2], static_cast<std::uint32_t>(fileSize), 4);
    WriteField(&headers[10], static_cast<std::uint32_t>(dataOffset), 4);
    WriteField(&headers[14], 40, 4);
    WriteField(&headers[18], static_cast<std::uint32_t>(cropWidth), 4);
    WriteField(&headers[22], static_cast<std::uint32_t>(cropHeight), 4);
    WriteField(&headers[26], 1, 2);
    WriteField(&headers[28], static_cast<std::uint32_t>(depth), 2);

    // Built by appending into reserved storage: a vector sized up front would zero every byte
    // first, a second pass over a whole screen's worth of memory.
    ByteBuffer result;
    result.reserve(static_cast<std::size_t>(fileSize));
    result.insert(result.end(), headers.begin(), headers.end());
    if (depth == 8) {
        result.insert(result.end(), source.begin() + static_cast<std::ptrdiff_t>(kHeadersSize),
                      source.begin() + static_cast<std::ptrdiff_t>(dataOffset));
    }
    const auto rowBytes = static_cast<std::size_t>(resultStride);
    for (std::int64_t i = 0; i < cropHeight; ++i) {
        const auto from = static_cast<std::size_t>(static_cast<std::int64_t>(dataOffset) + start +
                                                   i * sourceStride);
        const std::size_t available = source.size() - from;
        const std::size_t copied = available < rowBytes ? available : rowBytes;
        result.insert(result.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                      source.begin() + static_cast<std::ptrdiff_t>(from + copied));
        result.resize(result.size() + (rowBytes - copied));
    }
    return result;
}

}  // namespace quillorn
