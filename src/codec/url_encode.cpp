#include "codec/url_encode.h"

namespace quillorn {

namespace {
constexpr bool IsUnreserved(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}
}  // namespace

std::string UrlEncode(std::span<const std::uint8_t> bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(bytes.size() * 3, '\0');
    char* o = out.data();
    for (const std::uint8_t c : bytes) {
        if (IsUnreserved(c)) {
            *o++ = static_cast<char>(c);
        } else if (c == ' ') {
            *o++ = '+';
        } else {
            o[0] = '%';
            o[1] = digits[c >> 4];
            o[2] = digits[c & 15];
            o += 3;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string UrlEncode(std::string_view text, bool upperCase) {
    return UrlEncode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     upperCase);
}

}  // namespace quillorn
