// Code page 936 through glibc iconv; a Windows build uses WideCharToMultiByte in its place.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "codec/detail/text_conversion.h"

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

}  // namespace

namespace detail {

std::string ConvertUtf8ToAnsi(std::string_view wellFormedUtf8) {
    return ToAnsi().Run(wellFormedUtf8, "?", Utf8CharLength);
}

std::string ConvertAnsiToUtf8(std::string_view ansi) {
    return FromAnsi().Run(ansi, "\xEF\xBF\xBD", AnsiCharLength);
}

}  // namespace detail

}  // namespace quillorn
