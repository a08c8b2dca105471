// Code page 936 through the system's own tables (WideCharToMultiByte and MultiByteToWideChar).
#include <windows.h>

#include <string>

#include "codec/detail/text_conversion.h"
#include "codec/wide_text_win32.h"

namespace quillorn {
namespace {

constexpr UINT kCodePage936 = 936;

// Code page 936 holds no character beyond the basic plane. A surrogate pair becomes one "?" here,
// as one character, rather than the two that the system would give for its two halves.
void ReplaceSupplementaryCharacters(std::wstring& wide) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            wide[out++] = L'?';
            ++i;
        } else {
            wide[out++] = c;
        }
    }
    wide.resize(out);
}

// Best-fit mapping is off: a character that the code page lacks becomes "?", never a look-alike
// (which could turn a harmless character into a quote or a slash).
std::string AnsiFromWide(const std::wstring& wide) {
    std::string ansi;
    if (wide.empty()) {
        return ansi;
    }
    const int length = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
    if (length <= 0) {
        return ansi;
    }
    ansi.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(),
                        static_cast<int>(wide.size()), ansi.data(), length, "?", nullptr);
    return ansi;
}

// One strict conversion; false when the bytes hold anything that is no code page 936 character.
bool StrictWideFromAnsi(std::string_view ansi, std::wstring& out) {
    const int length = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, ansi.data(),
                                           static_cast<int>(ansi.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, ansi.data(),
                        static_cast<int>(ansi.size()), out.data() + start, length);
    return true;
}

}  // namespace

namespace detail {

std::string ConvertUtf8ToAnsi(std::string_view wellFormedUtf8) {
    std::wstring wide = WideFromUtf8(wellFormedUtf8);
    ReplaceSupplementaryCharacters(wide);
    return AnsiFromWide(wide);
}

std::string ConvertAnsiToUtf8(std::string_view ansi) {
    // The strict conversion refuses the whole text for one bad byte; only then is the text taken
    // character by character, each bad one becoming U+FFFD.
    std::wstring wide;
    if (!StrictWideFromAnsi(ansi, wide)) {
        wide.clear();
        while (!ansi.empty()) {
            const std::size_t length = AnsiCharLength(ansi);
            if (!StrictWideFromAnsi(ansi.substr(0, length), wide)) {
                wide.push_back(L'\xFFFD');
            }
            ansi.remove_prefix(length);
        }
    }
    return Utf8FromWide(wide);
}

}  // namespace detail

}  // namespace quillorn
