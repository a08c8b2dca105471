#pragma once

#include <string_view>

#include "codec/byte_buffer.h"

namespace quillorn {

// Leading and trailing ASCII spaces and full-width spaces (0xA1 0xA1 in code page 936) removed;
// tabs, CR and LF stay. Characters are read as FindText reads them, so an 0xA1 that is the second
// byte of another character is not part of a full-width space.
AnsiText TrimSpaces(std::string_view text);

// Every ASCII space and every full-width space removed, wherever it stands.
AnsiText RemoveAllSpaces(std::string_view text);

}  // namespace quillorn
