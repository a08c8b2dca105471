#include "win32/wide_text.h"

#include "codec/text_codec.h"

namespace quillorn {

std::wstring WideFromUtf8(const Utf8Text& utf8) {
    std::wstring wide;
    if (utf8.empty()) {
        return wide;
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return wide;
    }
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

Utf8Text Utf8FromWide(const std::wstring& wide) {
    Utf8Text utf8;
    if (wide.empty()) {
        return utf8;
    }
    // An unpaired surrogate becomes U+FFFD, as the system converts it.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return utf8;
    }
    utf8.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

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
