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

char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t count = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    if (pos + count > text.size()) {
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<std::uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    length = count;
    return value;
}

}  // namespace quillorn
