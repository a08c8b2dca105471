#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillorn {

// Scheme, host and port of an absolute http or https URL: the part a redirect may not change.
// Scheme and host are lower case; the port is the scheme's default when the URL names none.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    int port = 0;

    bool operator==(const UrlOrigin&) const = default;
};

std::optional<UrlOrigin> OriginOf(std::string_view url);

// "host" for a default port, "host:port" otherwise; what an error may name.
std::string DescribeOrigin(const UrlOrigin& origin);

// The absolute URL a Location value points to, read against the URL that was asked for:
// absolute, scheme-relative ("//host/path"), absolute-path ("/path"), query-only ("?q") or a
// relative path. Nothing for an empty value or a base that is no absolute URL.
std::optional<std::string> ResolveRedirect(std::string_view base, std::string_view location);

}  // namespace quillorn
