#pragma once

#include <cstdint>
#include <span>

#include "codec/byte_buffer.h"

namespace quillorn {

// Cuts the rectangle at x, y (from the top-left corner as displayed) of width x height pixels out
// of an uncompressed bottom-up BMP file of 8, 16, 24 or 32 bits per pixel, and returns it as a BMP
// file of its own: 54-byte headers (image-size field 0), for 8 bits the source's colour table, then
// the rows bottom first. Negative x and y count as 0; the rectangle is clipped at the right and
// bottom edges. Any other source, a rectangle outside the image or a source shorter than its
// header implies gives the empty buffer.
ByteBuffer CropBitmap(std::span<const std::uint8_t> source, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height);

}  // namespace quillorn
