#include "net/detail/redirect_target.h"

#include <cctype>
#include <charconv>

namespace quillorn {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The length of "scheme:" at the start of `url` (letters, digits, "+", "-", "." after a letter),
// or 0 when there is none.
std::size_t SchemeLength(std::string_view url) {
    if (url.empty() || std::isalpha(static_cast<unsigned char>(url[0])) == 0) {
        return 0;
    }
    for (std::size_t i = 1; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == ':') {
            return i + 1;
        }
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return 0;
}

// Where the authority (after "scheme://") ends: at the path, the query or the fragment.
std::size_t AuthorityEnd(std::string_view url, std::size_t start) {
    const std::size_t end = url.find_first_of("/?#", start);
    return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::optional<UrlOrigin> OriginOf(std::string_view url) {
    const std::size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0 || url.substr(schemeLength, 2) != "//") {
        return std::nullopt;
    }
    UrlOrigin origin;
    origin.scheme = Lower(url.substr(0, schemeLength - 1));
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::nullopt;
    }
    const std::size_t start = schemeLength + 2;
    std::string_view authority = url.substr(start, AuthorityEnd(url, start) - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 literal holds colons of its own; the port comes after its closing bracket.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        return std::nullopt;
    }
    origin.host = Lower(host);
    origin.port = origin.scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            return std::nullopt;
        }
        origin.port = value;
    }
    return origin;
}

std::string DescribeOrigin(const UrlOrigin& origin) {
    const int defaultPort = origin.scheme == "https" ? 443 : 80;
    return origin.port == defaultPort ? origin.host
                                      : origin.host + ":" + std::to_string(origin.port);
}

std::optional<std::string> ResolveRedirect(std::string_view base, std::string_view location) {
    const std::size_t schemeLength = SchemeLength(base);
    if (location.empty() || schemeLength == 0 || base.substr(schemeLength, 2) != "//") {
        return std::nullopt;
    }
    if (SchemeLength(location) != 0) {
        return std::string(location);
    }
    if (location.starts_with("//")) {
        return std::string(base.substr(0, schemeLength)) + std::string(location);
    }
    const std::size_t pathStart = AuthorityEnd(base, schemeLength + 2);
    if (location.front() == '/') {
        return std::string(base.substr(0, pathStart)) + std::string(location);
    }
    const std::size_t queryStart = base.find_first_of("?#", pathStart);
    const std::string_view path =
        base.substr(0, queryStart == std::string_view::npos ? base.size() : queryStart);
    if (location.front() == '?' || location.front() == '#') {
        return std::string(path) + std::string(location);
    }
    // A relative path replaces the last segment of the base path.
    const std::size_t lastSlash = path.rfind('/');
    const std::string_view folder = lastSlash == std::string_view::npos || lastSlash < pathStart
                                        ? path
                                        : path.substr(0, lastSlash);
    return std::string(folder) + "/" + std::string(location);
}

}  // namespace quillorn
