// The header and cookie rules read what a server sends back: response header lines and the
// cookies in them. The input is up to six NUL-separated fields: header text, left marker, right
// marker, start position and case flag (first two bytes of the field), cookie jar, new cookies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/text_search.h"
#include "net/detail/cookie_merge.h"
#include "net/detail/header_rules.h"
#include "net/detail/set_cookie_lines.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<std::string_view> Fields(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        const std::size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        fields.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(nul + 1);
    }
    fields.push_back(bytes);
    fields.resize(count);
    return fields;
}

// Spaces as the rules read them: an ASCII space or a full-width space standing as a character of
// its own, not as the second byte of a two-byte character.
bool HasSpace(std::string_view text) {
    return quillorn::ContainsText(text, " ") || quillorn::ContainsText(text, "\xA1\xA1");
}

void CheckHeaderLines(std::string_view headers) {
    for (const std::string_view line : quillorn::SplitText(headers, "\r\n")) {
        const std::string name = quillorn::HeaderName(line);
        const std::string value = quillorn::HeaderValue(line);
        if (!quillorn::ContainsText(line, ":")) {
            Require(name.empty() && value.empty());
        }
        Require(line.find(name) != std::string_view::npos);
        Require(line.find(value) != std::string_view::npos);
    }
}

void CheckMerge(std::string jar, std::string fresh) {
    const std::string merged = quillorn::MergeCookies(jar, fresh);
    Require(merged == jar);
    Require(!HasSpace(jar) && !HasSpace(fresh));
    if (fresh.empty() || merged.empty()) {
        return;
    }
    // A rebuilt jar is a row of "name=value;" entries, none of them empty or deleted.
    Require(merged.back() == ';');
    std::vector<std::string_view> items = quillorn::SplitText(merged, ";");
    items.pop_back();
    for (const std::string_view item : items) {
        Require(!quillorn::CookieName(item).empty());
        const std::string value = quillorn::CookieValue(item);
        Require(!value.empty() && value != "deleted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size), 6);
    const std::string_view headers = fields[0];

    CheckHeaderLines(headers);
    CheckHeaderLines(quillorn::CompleteDefaultHeaders(headers, fields[1]));

    const std::size_t start =
        fields[3].empty() ? 1 : static_cast<unsigned char>(fields[3][0]) % (headers.size() + 3);
    const bool ignoreCase = fields[3].size() > 1 && (fields[3][1] & 1) != 0;
    const std::string between =
        quillorn::TextBetween(headers, fields[1], fields[2], start, ignoreCase);
    Require(headers.find(between) != std::string_view::npos);

    // The road a reply's cookies take into the jar.
    const std::string normalized = quillorn::NormalizeSetCookie(headers);
    Require(normalized.size() == headers.size());
    CheckMerge(std::string(fields[4]), quillorn::CookiesFromResponseHeaders(normalized));
    CheckMerge(std::string(fields[4]), std::string(fields[5]));
    return 0;
}
