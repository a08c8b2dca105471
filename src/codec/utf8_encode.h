#pragma once

#include <string>

namespace quillorn {

// Appends the UTF-8 form of a code point. Surrogate halves are written like any other value (the
// generalised form JSON documents keep an unpaired half in); callers pass at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace quillorn
