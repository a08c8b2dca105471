#pragma once

#include <windows.h>

#include <string>

#include "codec/byte_buffer.h"
#include "codec/wide_text_win32.h"

namespace quillorn {

// The window system speaks UTF-16; the program keeps control texts as code page 936 and shows
// UTF-8. Both conversions to code page 936 go through the codec's rules (a character the code page
// cannot hold becomes "?"), the same as on every other platform.
std::wstring WideFromAnsi(const AnsiText& ansi);
AnsiText AnsiFromWide(const std::wstring& wide);

// The whole text of a window or control; empty when it has none.
std::wstring WindowTextOf(HWND window);

}  // namespace quillorn
