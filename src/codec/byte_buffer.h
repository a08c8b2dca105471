#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillorn {

// Images and reply bodies travel as plain byte vectors; empty is the empty buffer.
using ByteBuffer = std::vector<std::uint8_t>;

// Text of the program's own: code page 936 bytes, the form of the settings file and of the
// requests' texts. Converted to UTF-8 only at the widget boundary.
using AnsiText = std::string;

// Text as a service answers it and as a widget or a terminal shows it: UTF-8. Recognised lines
// keep this form from the reply to the screen, so that no character code page 936 lacks (Korean,
// emoji, many Latin letters) is lost on the way.
using Utf8Text = std::string;

}  // namespace quillorn
