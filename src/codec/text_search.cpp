#include "codec/text_search.h"

#include "codec/ascii.h"

namespace quillorn {
namespace {

// "#引号" in code page 936: the marker texts are program text, so the placeholder is in its bytes.
constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

bool MatchesAt(std::string_view text, std::size_t at, std::string_view what, bool ignoreCase) {
    if (text.size() - at < what.size()) {
        return false;
    }
    if (!ignoreCase) {
        return text.compare(at, what.size(), what) == 0;
    }
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (FoldAscii(text[at + i]) != FoldAscii(what[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t FindText(std::string_view text, std::string_view what, std::size_t from,
                     bool ignoreCase) {
    for (std::size_t at = from; at <= text.size(); at += CharacterLengthAt(text, at)) {
        if (MatchesAt(text, at, what, ignoreCase)) {
            return at;
        }
        if (at == text.size()) {
            break;
        }
    }
    return std::string_view::npos;
}

AnsiText ReplaceText(std::string_view text, std::string_view what, std::string_view with,
                     bool ignoreCase) {
    if (what.empty()) {
        return AnsiText(text);
    }
    AnsiText result;
    std::size_t done = 0;
    for (std::size_t at = FindText(text, what, 0, ignoreCase); at != std::string_view::npos;
         at = FindText(text, what, done, ignoreCase)) {
        result.append(text.substr(done, at - done));
        result.append(with);
        done = at + what.size();
    }
    result.append(text.substr(done));
    return result;
}

std::vector<std::string_view> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t done = 0;
    for (std::size_t at = FindText(text, separator); at != std::string_view::npos;
         at = FindText(text, separator, done)) {
        pieces.push_back(text.substr(done, at - done));
        done = at + separator.size();
    }
    pieces.push_back(text.substr(done));
    return pieces;
}

AnsiText TextBetween(std::string_view text, std::string_view left, std::string_view right,
                     std::size_t start, bool ignoreCase) {
    const AnsiText leftMarker = ReplaceText(left, kQuotePlaceholder, "\"");
    const AnsiText rightMarker = ReplaceText(right, kQuotePlaceholder, "\"");
    const std::size_t from = start < 1 ? 0 : start - 1;
    if (from > text.size()) {
        return {};
    }
    const std::size_t leftAt = FindText(text, leftMarker, from, ignoreCase);
    if (leftAt == std::string_view::npos) {
        return {};
    }
    const std::size_t valueAt = leftAt + leftMarker.size();
    const std::size_t rightAt = FindText(text, rightMarker, valueAt, ignoreCase);
    if (rightAt == std::string_view::npos) {
        return {};
    }
    return AnsiText(text.substr(valueAt, rightAt - valueAt));
}

}  // namespace quillorn
