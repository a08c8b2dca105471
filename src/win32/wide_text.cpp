#include "win32/wide_text.h"

#include "codec/text_codec.h"

namespace quillorn {

std::wstring WideFromAnsi(const AnsiText& ansi) {
    return WideFromUtf8(AnsiToUtf8(ansi));
}

AnsiText AnsiFromWide(const std::wstring& wide) {
    return Utf8ToAnsi(Utf8FromWide(wide));
}

std::wstring WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

}  // namespace quillorn
