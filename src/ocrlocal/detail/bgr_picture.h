#pragma once

#include <cstdint>
#include <span>

#include <opencv2/core.hpp>

namespace quillorn::detail {

// Decodes BMP, PNG or JPEG bytes into an 8-bit, three-channel picture in B, G, R order, the
// layout the PP-OCR models were trained on. Transparent parts of a PNG become white paper. An
// empty matrix when the bytes are no image that can be decoded.
cv::Mat DecodeBgrPicture(std::span<const std::uint8_t> imageBytes);

}  // namespace quillorn::detail
