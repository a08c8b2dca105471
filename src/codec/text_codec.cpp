#include "codec/text_codec.h"

#include "codec/detail/text_conversion.h"
#include "codec/utf8_sanitize.h"

namespace quillorn {
namespace {

// ASCII reads the same in UTF-8 and code page 936; most texts crossing here are ASCII.
bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace detail {

std::size_t AnsiCharLength(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c < 0x81 || c > 0xFE || rest.size() < 2) {
        return 1;
    }
    const auto t = static_cast<unsigned char>(rest[1]);
    return (t >= 0x40 && t <= 0xFE && t != 0x7F) ? 2 : 1;
}

}  // namespace detail

std::string Utf8ToAnsi(std::span<const std::uint8_t> utf8) {
    if (utf8.empty()) {
        return {};
    }
    const std::string_view bytes(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    std::string out =
        IsAscii(bytes) ? std::string(bytes) : detail::ConvertUtf8ToAnsi(SanitizeUtf8(utf8));
    // The text ends at a NUL, as a C string handed on would.
    if (const std::size_t nul = out.find('\0'); nul != std::string::npos) {
        out.resize(nul);
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Utf8ToAnsi(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty() || IsAscii(ansi)) {
        return std::string(ansi);
    }
    return detail::ConvertAnsiToUtf8(ansi);
}

}  // namespace quillorn
