#include "net/detail/header_rules.h"

#include <cstddef>

#include "codec/space_trim.h"
#include "codec/text_search.h"

namespace quillorn {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/55.0.2883.87 Safari/537.36";

}  // namespace

AnsiText HeaderName(std::string_view line) {
    const std::size_t colon = FindText(line, ":");
    return colon == std::string_view::npos ? AnsiText() : TrimSpaces(line.substr(0, colon));
}

AnsiText HeaderValue(std::string_view line) {
    const std::size_t colon = FindText(line, ":");
    return colon == std::string_view::npos ? AnsiText() : TrimSpaces(line.substr(colon + 1));
}

AnsiText CompleteDefaultHeaders(std::string_view headers, std::string_view url) {
    AnsiText text(headers);
    if (text.empty()) {
        text = "Accept: */*";
    } else if (!ContainsText(text, "Accept:")) {
        text += "\r\nAccept: */*";
    }
    if (!ContainsText(text, "Referer:")) {
        text += "\r\nReferer: ";
        text += url;
    }
    if (!ContainsText(text, "Accept-Language:")) {
        text += "\r\nAccept-Language: zh-cn";
    }
    if (!ContainsText(text, "User-Agent:")) {
        text += "\r\nUser-Agent: ";
        text += kUserAgent;
    }
    if (!ContainsText(text, "Content-Type:")) {
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return text;
}

}  // namespace quillorn
