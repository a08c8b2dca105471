#include "json/detail/js_string.h"

#include "codec/utf8_decode.h"
#include "codec/utf8_encode.h"

namespace quillorn {

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    std::size_t length = 0;
    const char32_t cp = DecodeUtf8At(text, pos, length);
    pos += length;
    return cp;
}

void AppendUtf16(std::string& out, std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

std::optional<std::string> Utf16UnitAt(std::string_view text, std::size_t index) {
    std::size_t unit = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        if (cp >= 0x10000) {
            if (index == unit || index == unit + 1) {
                const char32_t v = cp - 0x10000;
                std::string half;
                AppendUtf8(half, index == unit ? 0xD800 + (v >> 10) : 0xDC00 + (v & 0x3FF));
                return half;
            }
            unit += 2;
        } else {
            if (index == unit) {
                return std::string(text.substr(start, pos - start));
            }
            ++unit;
        }
    }
    return std::nullopt;
}

}  // namespace quillorn
