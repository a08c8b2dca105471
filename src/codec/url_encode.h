#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillorn {

// Form-body percent encoding: letters, digits, "-", "." and "_" stay, a space becomes "+",
// every other byte becomes "%" and two hex digits (lower case unless upperCase).
std::string UrlEncode(std::span<const std::uint8_t> bytes, bool upperCase = false);

// The same bytes as UrlEncode, for text held in a string.
std::string UrlEncode(std::string_view text, bool upperCase = false);

}  // namespace quillorn
