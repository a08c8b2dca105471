#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillorn {

// UTF-8 to code page 936. Malformed UTF-8 never stops the conversion; a character that code page
// 936 cannot hold becomes "?"; the result ends before the first NUL.
std::string Utf8ToAnsi(std::span<const std::uint8_t> utf8);
std::string Utf8ToAnsi(std::string_view utf8);

// Code page 936 to UTF-8, for the widget boundary. Bytes that are no code page 936 character
// become U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace quillorn
