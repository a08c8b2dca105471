#pragma once

#include <cstddef>
#include <string_view>

namespace quillorn {

enum class CjkClass {
    Other,
    Ideograph,
    // Punctuation used only in CJK text: the CJK symbols block and the full-width forms.
    WidePunctuation,
    // Quotes, ellipsis and dashes that Chinese and English text share: joined to CJK text, but a
    // space between two of them, or next to Latin text, is kept.
    SharedPunctuation,
};

CjkClass ClassifyCjk(char32_t c);

// Decodes the UTF-8 character that starts at text[pos] and sets length to its byte count; a
// malformed or cut sequence yields U+FFFD with length 1.
char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace quillorn
