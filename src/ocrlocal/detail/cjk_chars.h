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

}  // namespace quillorn
