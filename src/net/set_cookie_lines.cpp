#include "net/detail/set_cookie_lines.h"

#include "codec/space_trim.h"
#include "codec/text_search.h"

namespace quillorn {

AnsiText NormalizeSetCookie(std::string_view responseHeaders) {
    return ReplaceText(responseHeaders, "Set-Cookie", "Set-Cookie", true);
}

AnsiText CookiesFromResponseHeaders(std::string_view responseHeaders) {
    AnsiText cookies;
    for (const std::string_view line : SplitText(responseHeaders, "\r\n")) {
        if (!ContainsText(line, "Set-Cookie")) {
            continue;
        }
        const AnsiText cookie = ContainsText(line, ";")
                                    ? TextBetween(line, "Set-Cookie:", ";")
                                    : ReplaceText(line, "Set-Cookie:", "", true);
        cookies += TrimSpaces(cookie);
        cookies += "; ";
    }
    if (!cookies.empty()) {
        cookies.resize(cookies.size() - 2);
    }
    return cookies;
}

}  // namespace quillorn
