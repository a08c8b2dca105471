#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillorn {

// Images and reply bodies travel as plain byte vectors; empty is the empty buffer.
using ByteBuffer = std::vector<std::uint8_t>;

// Text of the program's own: code page 936 bytes. Converted to UTF-8 only at the widget boundary.
using AnsiText = std::string;

}  // namespace quillorn
