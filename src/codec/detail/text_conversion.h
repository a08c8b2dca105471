#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillorn::detail {

// What each platform's converter does once the shared rules have run (empty text, the ASCII
// fast path, sanitising, the cut at a NUL): well-formed UTF-8 that is not all ASCII to code page
// 936 with "?" for what it cannot hold, and code page 936 that is not all ASCII to UTF-8 with
// U+FFFD for each byte that is no character.
std::string ConvertUtf8ToAnsi(std::string_view wellFormedUtf8);
std::string ConvertAnsiToUtf8(std::string_view ansi);

// A code page 936 lead byte takes the byte after it along only when that byte can be a trail
// byte; otherwise the next byte (often plain ASCII) is a character of its own.
std::size_t AnsiCharLength(std::string_view rest);

}  // namespace quillorn::detail
