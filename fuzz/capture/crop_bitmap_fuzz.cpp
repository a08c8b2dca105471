// CropBitmap reads a BMP file's header fields and trusts none of them. The input is the rectangle
// (x, y, width, height as little-endian 32-bit integers) followed by the source file; the result
// must be empty or a complete BMP file whose size fields agree with its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "capture/bitmap_crop.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (at + i < bytes.size()) {
            value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        }
    }
    return value;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(Read32(bytes, at) & 0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    const auto x = static_cast<std::int32_t>(Read32(input, 0));
    const auto y = static_cast<std::int32_t>(Read32(input, 4));
    const auto width = static_cast<std::int32_t>(Read32(input, 8));
    const auto height = static_cast<std::int32_t>(Read32(input, 12));
    const std::span<const std::uint8_t> source = input.subspan(16);

    const quillorn::ByteBuffer result = quillorn::CropBitmap(source, x, y, width, height);
    if (result.empty()) {
        return 0;
    }

    const std::int32_t bits = static_cast<std::int16_t>(Read16(source, 28));
    Require(bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const std::uint32_t dataOffset = bits == 8 ? 1078 : 54;
    Require(result.size() >= dataOffset);
    Require(result[0] == 'B' && result[1] == 'M');
    Require(Read32(result, 2) == result.size());
    Require(Read32(result, 10) == dataOffset);
    Require(Read32(result, 14) == 40);
    Require(Read16(result, 26) == 1);
    Require(Read16(result, 28) == bits);
    Require(Read32(result, 30) == 0);
    Require(Read32(result, 34) == 0);

    // The clipped rectangle lies inside the source, and the rows fill the file exactly.
    const auto cropWidth = static_cast<std::int32_t>(Read32(result, 18));
    const auto cropHeight = static_cast<std::int32_t>(Read32(result, 22));
    Require(cropWidth >= 1 && cropHeight >= 1);
    Require(cropWidth <= width && cropHeight <= height);
    Require(cropWidth <= static_cast<std::int32_t>(Read32(source, 18)));
    Require(cropHeight <= static_cast<std::int32_t>(Read32(source, 22)));
    const std::uint64_t stride = ((static_cast<std::uint64_t>(cropWidth) * bits + 31) >> 5) << 2;
    Require(result.size() == dataOffset + stride * static_cast<std::uint64_t>(cropHeight));

    // Sources too short for their own header are refused, so the colour table is the source's.
    if (bits == 8) {
        Require(source.size() >= 1078);
        Require(std::memcmp(source.data() + 54, result.data() + 54, 1024) == 0);
    }
    return 0;
}
