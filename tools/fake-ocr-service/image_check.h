#pragma once

#include <string_view>

namespace quillorn::fake {

enum class ImageVerdict { kMissing, kNotBase64, kTooLarge, kNotDecodable, kBadSize, kGood };

// The checks both services make on an uploaded picture, in their order: present, at most 4 MiB
// as sent (`sentLength`: the Base64 text, and in a form body after its URL encoding, which makes
// each "+", "/" and "=" three characters), decodable as BMP, PNG or JPEG, each side between 15
// and 4096 pixels.
ImageVerdict CheckBase64Image(std::string_view base64, std::size_t sentLength);

}  // namespace quillorn::fake
