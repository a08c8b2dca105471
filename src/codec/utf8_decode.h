#pragma once

#include <cstddef>
#include <string_view>

namespace quillorn {

// Decodes the UTF-8 character that starts at text[pos] and sets length to its byte count; a
// malformed or cut sequence yields U+FFFD with length 1. The three-byte form of a surrogate half
// decodes like any other, so generalised UTF-8 reads back as it was written.
char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace quillorn
