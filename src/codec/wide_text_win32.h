#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// UTF-8 and the system's UTF-16, through the system's own conversion: malformed UTF-8 and an
// unpaired surrogate each become U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace quillorn
