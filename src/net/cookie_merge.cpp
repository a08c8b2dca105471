#include "net/detail/cookie_merge.h"

#include <cstddef>
#include <vector>

#include "codec/space_trim.h"
#include "codec/text_search.h"

namespace quillorn {
namespace {

struct CookieEntry {
    AnsiText name;
    AnsiText value;
};

std::vector<CookieEntry> CookieEntries(std::string_view text) {
    std::vector<std::string_view> items = SplitText(text, ";");
    // A trailing ";" closes the last entry rather than opening an empty one; empty items inside
    // the text stay and are dropped only when the jar is rebuilt.
    if (items.back().empty()) {
        items.pop_back();
    }
    std::vector<CookieEntry> entries;
    entries.reserve(items.size());
    for (const std::string_view item : items) {
        entries.push_back({CookieName(item), CookieValue(item)});
    }
    return entries;
}

}  // namespace

AnsiText CookieName(std::string_view item) {
    const std::size_t equals = FindText(item, "=");
    return TrimSpaces(equals == std::string_view::npos ? item : item.substr(0, equals));
}

AnsiText CookieValue(std::string_view item) {
    const std::size_t equals = FindText(item, "=");
    return equals == std::string_view::npos ? AnsiText() : AnsiText(item.substr(equals + 1));
}

AnsiText MergeCookies(AnsiText& cookies, AnsiText& newCookies) {
    cookies = RemoveAllSpaces(cookies);
    newCookies = RemoveAllSpaces(newCookies);
    if (newCookies.empty()) {
        return cookies;
    }
    std::vector<CookieEntry> jar = CookieEntries(cookies);
    for (CookieEntry& fresh : CookieEntries(newCookies)) {
        bool replaced = false;
        for (CookieEntry& entry : jar) {
            if (entry.name == fresh.name) {
                entry.value = std::move(fresh.value);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            jar.push_back(std::move(fresh));
        }
    }
    // Every kept entry has a non-empty name and value and items never hold a ";", so the rebuilt
    // jar cannot contain ";;".
    AnsiText rebuilt;
    for (const CookieEntry& entry : jar) {
        if (entry.name.empty() || entry.value.empty() || entry.value == "deleted") {
            continue;
        }
        rebuilt += entry.name;
        rebuilt += '=';
        rebuilt += entry.value;
        rebuilt += ';';
    }
    cookies = std::move(rebuilt);
    return cookies;
}

}  // namespace quillorn
