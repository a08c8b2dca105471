#pragma once

#include <string_view>

#include "codec/byte_buffer.h"

namespace quillorn {

// The text before the first ":" of a header line, trimmed; empty when the line has no ":".
AnsiText HeaderName(std::string_view line);

// The text after the first ":" of a header line, trimmed; empty when the line has no ":".
AnsiText HeaderValue(std::string_view line);

// The caller's header text (CR LF separated lines) followed by the defaults it does not name:
// Accept, Referer (the request URL), Accept-Language, User-Agent and Content-Type, in that order.
// A default counts as named when its "Name:" occurs anywhere in the text, case-sensitively, so a
// lower-case "content-type:" still gets the default line after it.
AnsiText CompleteDefaultHeaders(std::string_view headers, std::string_view url);

}  // namespace quillorn
