#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillorn {

// Well-formed UTF-8 for any input: each maximal ill-formed subpart (Unicode's recommended practice,
// as Windows and browsers decode) becomes U+FFFD. Platform encoders then never see bad input.
std::string SanitizeUtf8(std::span<const std::uint8_t> bytes);

}  // namespace quillorn
