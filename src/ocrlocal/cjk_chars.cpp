#include "ocrlocal/detail/cjk_chars.h"

#include <cstdint>

namespace quillorn {

CjkClass ClassifyCjk(char32_t c) {
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F) ||
        (c >= 0x3040 && c <= 0x30FF)) {
        return CjkClass::Ideograph;
    }
    // U+3000 is the ideographic space: it is a deliberate gap, never punctuation.
    if ((c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65) ||
        (c >= 0xFE30 && c <= 0xFE4F)) {
        return CjkClass::WidePunctuation;
    }
    switch (c) {
        case 0x2018:  // ‘
        case 0x2019:  // ’
        case 0x201C:  // “
        case 0x201D:  // ”
        case 0x2026:  // …
        case 0x2014:  // —
        case 0x00B7:  // ·
            return CjkClass::SharedPunctuation;
        default:
            return CjkClass::Other;
    }
}

}  // namespace quillorn
