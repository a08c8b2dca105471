#include "net/detail/redirect_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillorn {
namespace {

TEST(RedirectTargetTest, ResolvesEveryLocationForm) {
    const std::string base = "https://api.example.org:8443/rest/v1/general?access_token=T#f";
    const std::pair<const char*, const char*> cases[] = {
        {"http://other.example/x", "http://other.example/x"},
        {"//other.example/x", "https://other.example/x"},
        {"/oauth/token", "https://api.example.org:8443/oauth/token"},
        {"accurate", "https://api.example.org:8443/rest/v1/accurate"},
        {"?page=2", "https://api.example.org:8443/rest/v1/general?page=2"},
    };
    for (const auto& [location, resolved] : cases) {
        EXPECT_EQ(ResolveRedirect(base, location), std::optional<std::string>(resolved))
            << location;
    }
    EXPECT_EQ(ResolveRedirect(base, ""), std::nullopt);
    EXPECT_EQ(ResolveRedirect("no-scheme/path", "/x"), std::nullopt);
}

// The origin is what decides whether keys may follow a redirect, so the tricks that make an
// address look like another host must not fool it.
TEST(RedirectTargetTest, OriginSeesThroughUserInfoAndPorts) {
    struct Case {
        const char* url;
        std::optional<UrlOrigin> origin;
    };
    const Case cases[] = {
        {"https://Aip.Example.COM/x", UrlOrigin{"https", "aip.example.com", 443}},
        {"HTTP://host", UrlOrigin{"http", "host", 80}},
        {"https://host:443/", UrlOrigin{"https", "host", 443}},
        {"https://127.0.0.1:8443@evil.example/x", UrlOrigin{"https", "evil.example", 443}},
        {"http://user:pw@host:81?q=@x", UrlOrigin{"http", "host", 81}},
        {"http://[::1]:8080/", UrlOrigin{"http", "[::1]", 8080}},
        {"http://[::1]/", UrlOrigin{"http", "[::1]", 80}},
        {"http://host:99999/", std::nullopt},
        {"http://host:8x/", std::nullopt},
        {"ftp://host/", std::nullopt},
        {"http:///path", std::nullopt},
        {"mailto:someone", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;
    }
    EXPECT_EQ(DescribeOrigin({"https", "host", 443}), "host");
    EXPECT_EQ(DescribeOrigin({"http", "host", 443}), "host:443");
}

}  // namespace
}  // namespace quillorn
