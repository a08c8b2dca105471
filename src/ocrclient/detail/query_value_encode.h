#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// Percent-encoding of a value placed in a URL query or a form body: the RFC 3986 unreserved
// characters A-Z a-z 0-9 - . _ ~ stay, every other byte becomes "%" and two upper-case hex digits.
// So a key holding "&", "#" or a space stays one value and cannot add or cut off a parameter.
std::string EncodeQueryValue(std::string_view value);

}  // namespace quillorn
