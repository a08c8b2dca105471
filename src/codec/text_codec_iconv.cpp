// Code page 936 through glibc iconv; a Windows build uses WideCharToMultiByte in its place.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "codec/detail/utf8_sanitize.h"
#include "codec/text_codec.h"

namespace quillorn {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter() {
        if (m_handle != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(m_handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; at a character the target cannot hold, writes `replacement` and skips
    // `skip(rest)` input bytes.
    template <typename Skip>
    std::string Run(std::string_view in, std::string_view replacement, Skip skip) {
        std::string out;
        if (m_handle == reinterpret_cast<iconv_t>(-1)) {
            return out;
        }
        // The handle is reused across calls: start each conversion from the initial state.
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t r = iconv(m_handle, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                // EILSEQ or EINVAL: one character the other side cannot take.
                if (out.size() - used < replacement.size()) {
                    out.resize(out.size() * 2);
                }
                std::copy(replacement.begin(), replacement.end(), out.data() + used);
                used += replacement.size();
                const std::size_t n = skip(std::string_view(src, srcLeft));
                src += n;
                srcLeft -= n;
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_handle;
};

// Input is sanitised UTF-8, so the lead byte tells the length.
std::size_t Utf8CharLength(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest[0]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return n < rest.size() ? n : rest.size();
}

// A code page 936 lead byte that fails takes the byte after it along only when that byte can be a
// trail byte; otherwise the next byte (often plain ASCII) is a character of its own.
std::size_t AnsiCharLength(std::string_view rest) {
    const auto c = static_cast<unsigned char>(rest[0]);
    if (c < 0x81 || c > 0xFE || rest.size() < 2) {
        return 1;
    }
    const auto t = static_cast<unsigned char>(rest[1]);
    return (t >= 0x40 && t <= 0xFE && t != 0x7F) ? 2 : 1;
}

// Opening a converter costs more than converting a short text, and a reply is read member by
// member; each thread keeps one of each direction.
Converter& ToAnsi() {
    thread_local Converter converter("CP936", "UTF-8");
    return converter;
}

Converter& FromAnsi() {
    thread_local Converter converter("UTF-8", "CP936");
    return converter;
}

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

std::string Utf8ToAnsi(std::span<const std::uint8_t> utf8) {
    if (utf8.empty()) {
        return {};
    }
    const std::string_view bytes(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    if (IsAscii(bytes)) {
        return std::string(bytes.substr(0, bytes.find('\0')));
    }
    const std::string clean = SanitizeUtf8(utf8);
    std::string out = ToAnsi().Run(clean, "?", Utf8CharLength);
    if (const std::size_t nul = out.find('\0'); nul != std::string::npos) {
        out.resize(nul);
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Utf8ToAnsi(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty()) {
        return {};
    }
    if (IsAscii(ansi)) {
        return std::string(ansi);
    }
    return FromAnsi().Run(ansi, "\xEF\xBF\xBD", AnsiCharLength);
}

}  // namespace quillorn
