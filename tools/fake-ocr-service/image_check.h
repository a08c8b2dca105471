#pragma once

#include <string_view>

namespace quillorn::fake {

enum class ImageVerdict { kMissing, kNotBase64, kTooLarge, kNotDecodable, kBadSize, kGood };

// The checks both services make on an uploaded picture, in their order: present, at most 4 MB of
// Base64 text, decodable as BMP, PNG or JPEG, each side between 15 and 4096 pixels.
ImageVerdict CheckBase64Image(std::string_view base64);

}  // namespace quillorn::fake
