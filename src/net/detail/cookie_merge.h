#pragma once

#include <string_view>

#include "codec/byte_buffer.h"

namespace quillorn {

// The text before the first "=" of a cookie item, trimmed; the whole item, trimmed, without "=".
AnsiText CookieName(std::string_view item);

// The text after the first "=" of a cookie item, as it stands; empty without "=".
AnsiText CookieValue(std::string_view item);

// Merges `newCookies` ("name=value" items separated by ";") into the jar `cookies`: both lose all
// their spaces; a new name replaces the value of the first jar entry of that name, else it is
// appended. The jar is rebuilt as "name=value;" entries, leaving out empty names, empty values
// and the value "deleted" by which a server removes a cookie. Without new cookies the jar only
// loses its spaces. Returns the new jar, which is also left in `cookies`.
AnsiText MergeCookies(AnsiText& cookies, AnsiText& newCookies);

}  // namespace quillorn
