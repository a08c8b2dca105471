#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// UTF-16LE bytes (no byte-order mark) to UTF-8. An unpaired surrogate and an odd last byte each
// become U+FFFD; a NUL code unit is kept.
std::string Utf16LeToUtf8(std::string_view utf16le);

// UTF-8 to UTF-16LE bytes. The input is read as SanitizeUtf8 reads it, so malformed bytes become
// U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);

}  // namespace quillorn
