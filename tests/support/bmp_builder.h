#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/byte_buffer.h"

namespace quillorn::testsupport {

// Little-endian header fields of a BMP file.
inline std::uint32_t Field(const ByteBuffer& bmp, std::size_t offset, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        v |= std::uint32_t{bmp.at(offset + i)} << (8 * i);
    }
    return v;
}

inline void Put(ByteBuffer& bmp, std::size_t offset, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bmp.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::size_t Stride(std::int64_t width, int depth) {
    return static_cast<std::size_t>(((width * depth + 31) >> 5) << 2);
}

// A zeroed BMP file of that geometry with its two headers filled in: the pixels start after a
// 256-entry colour table at 8 bits, right after the headers otherwise. `imageSize` is the value
// of the image-size field, which writers may leave 0.
inline ByteBuffer BitmapWithHeaders(std::int32_t width, std::int32_t height, int depth,
                                    std::uint32_t compression, bool imageSize) {
    const std::size_t offset = depth == 8 ? 1078 : 54;
    const std::size_t stride = Stride(width, depth);
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    ByteBuffer bmp(offset + stride * rows);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
    Put(bmp, 10, static_cast<std::uint32_t>(offset), 4);
    Put(bmp, 14, 40, 4);
    Put(bmp, 18, static_cast<std::uint32_t>(width), 4);
    Put(bmp, 22, static_cast<std::uint32_t>(height), 4);
    Put(bmp, 26, 1, 2);
    Put(bmp, 28, static_cast<std::uint32_t>(depth), 2);
    Put(bmp, 30, compression, 4);
    Put(bmp, 34, imageSize ? static_cast<std::uint32_t>(stride * rows) : 0, 4);
    return bmp;
}

// A BMP file as a screen snapshot would be: headers, for 8 bits a colour table, rows bottom first
// with their padding. Every byte, padding included, has a value of its own position, so that a
// byte taken from the wrong place shows.
inline ByteBuffer MakeBitmap(std::int32_t width, std::int32_t height, int depth,
                             std::uint32_t compression = 0) {
    ByteBuffer bmp = BitmapWithHeaders(width, height, depth, compression, true);
    for (std::size_t i = 54; i < bmp.size(); ++i) {
        bmp[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    }
    return bmp;
}

}  // namespace quillorn::testsupport
