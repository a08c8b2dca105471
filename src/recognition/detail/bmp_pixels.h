#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/byte_buffer.h"

namespace quillorn {

// The pixels of an uncompressed 24- or 32-bit BMP file, top row first, each pixel its file bytes
// (blue, green, red and, at 32 bits, the fourth byte). These are what the capture hands over and
// what pictures from files are turned into, so that the upload rules can work on them without a
// platform image library.
struct BmpPixels {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;  // 3 or 4
    ByteBuffer data;        // width * height * bytesPerPixel bytes, no row padding

    const std::uint8_t* at(int x, int y) const {
        return data.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)) *
                                 static_cast<std::size_t>(bytesPerPixel);
    }
};

// Nothing for other depths, compressed files and files shorter than their rows.
std::optional<BmpPixels> ReadBmpPixels(std::span<const std::uint8_t> file);

// A bottom-up BMP file of the pixels with the 54-byte header the crop writes.
ByteBuffer WriteBmp(const BmpPixels& pixels);

// The picture grown to `minSide` in each direction that is shorter, centred, the new pixels
// repeating the nearest edge pixel, so that the added margin is the picture's own background.
BmpPixels PadToMinSide(const BmpPixels& pixels, int minSide);

// The picture scaled down, proportions kept, until its longer side is `maxSide`; each new pixel
// is the average of the pixels it covers, so that thin strokes of text stay visible.
BmpPixels ScaleToMaxSide(const BmpPixels& pixels, int maxSide);

}  // namespace quillorn
