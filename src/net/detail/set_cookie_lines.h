#pragma once

#include <string_view>

#include "codec/byte_buffer.h"

namespace quillorn {

// The response header text with every "Set-Cookie", in any mix of letter case, written as
// "Set-Cookie".
AnsiText NormalizeSetCookie(std::string_view responseHeaders);

// The cookies set by a reply, "name=value" items joined by "; ": from every header line that
// contains "Set-Cookie", the text between "Set-Cookie:" and the first ";" (the attributes such as
// path and expiry are dropped), or the whole line without "Set-Cookie:" when it has no ";".
AnsiText CookiesFromResponseHeaders(std::string_view responseHeaders);

}  // namespace quillorn
