#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillorn {

// Pictures with more pixels than this are refused before they are decoded, so that a small file
// that claims a huge picture (a decompression bomb) costs no memory.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;

struct DecodedPicture {
    bool ok = false;
    std::vector<std::uint8_t> bmp;  // an uncompressed 24-bit BMP file of the pixels
    std::string error;              // why the bytes gave no picture, when !ok
};

// Decodes a picture file of any format and variant the platform's image library reads (every BMP
// layout, PNG, JPEG, ...) and gives its pixels as the plain BMP that every engine and both services
// take. Transparent pixels are laid over white, the paper that text is read from.
DecodedPicture DecodeToPlainBmp(std::span<const std::uint8_t> bytes);

}  // namespace quillorn
