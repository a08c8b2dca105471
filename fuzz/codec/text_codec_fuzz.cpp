// Reply bodies reach Utf8ToAnsi as the server sent them, and any code page 936 text reaches
// AnsiToUtf8 on its way into a widget; neither may fail on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "codec/text_codec.h"

namespace {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (t & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string ansi = quillorn::Utf8ToAnsi(std::span(data, size));
    Require(ansi.find('\0') == std::string::npos);
    // ASCII is the same in both encodings, up to the NUL where the text ends.
    const std::string_view untilNul = bytes.substr(0, bytes.find('\0'));
    if (IsAscii(untilNul)) {
        Require(ansi == untilNul);
    }

    // Text the program made itself must survive the trip to a widget and back unchanged, or an
    // edit would hand back other bytes than it was given.
    const std::string shown = quillorn::AnsiToUtf8(ansi);
    Require(IsValidUtf8(shown));
    Require(quillorn::Utf8ToAnsi(shown) == ansi);

    Require(IsValidUtf8(quillorn::AnsiToUtf8(bytes)));
    return 0;
}
