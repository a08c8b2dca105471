#include "net/detail/cookie_merge.h"

#include <gtest/gtest.h>

#include "net/detail/set_cookie_lines.h"

namespace quillorn {
namespace {

struct ItemCase {
    const char* name;
    std::string item;
    std::string cookieName;
    std::string cookieValue;
};

class CookieItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(CookieItemTest, SplitsAtFirstEquals) {
    EXPECT_EQ(CookieName(GetParam().item), GetParam().cookieName);
    EXPECT_EQ(CookieValue(GetParam().item), GetParam().cookieValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieItemTest,
                         ::testing::Values(ItemCase{"Plain", "A=1", "A", "1"},
                                           ItemCase{"ValueWithEquals", "T=a=b", "T", "a=b"},
                                           ItemCase{"NoEquals", " flag ", "flag", ""},
                                           ItemCase{"ValueNotTrimmed", " A = 1 ", "A", " 1 "},
                                           ItemCase{"Empty", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MergeCase {
    const char* name;
    std::string jar;
    std::string newCookies;
    std::string jarAfter;
    std::string newCookiesAfter;
};

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, MergesAndRewritesBothTexts) {
    const MergeCase& c = GetParam();
    AnsiText jar = c.jar;
    AnsiText fresh = c.newCookies;
    EXPECT_EQ(MergeCookies(jar, fresh), c.jarAfter);
    EXPECT_EQ(jar, c.jarAfter);
    EXPECT_EQ(fresh, c.newCookiesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    ::testing::Values(
        MergeCase{"IntoEmptyJar", "", "A=1; B=2", "A=1;B=2;", "A=1;B=2"},
        MergeCase{"DeletedRemoves", "A=1; C=3", "A=deleted", "C=3;", "A=deleted"},
        MergeCase{"NothingNewOnlyLosesSpaces", "A=1; C=3", "", "A=1;C=3", ""},
        MergeCase{"OnlySpacesNewIsNothing", " A = 1 ;", " \xA1\xA1 ", "A=1;", ""},
        MergeCase{"ReplacesFirstOfName", "A=1;B=2;A=3;", "A=9", "A=9;B=2;A=3;", "A=9"},
        MergeCase{"LastOfTwiceNewWins", "", "A=1;A=2", "A=2;", "A=1;A=2"},
        MergeCase{"EmptyItemsAndValuesDropped", "A=;;B=2;flag", "C=3", "B=2;C=3;", "C=3"},
        MergeCase{"ByteExactNames", "a=1", "A=2", "a=1;A=2;", "A=2"},
        MergeCase{"FullWidthSpacesRemoved", "A=1\xA1\xA1;",
                  "B=\xA1\xA1"
                  "2",
                  "A=1;B=2;", "B=2"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyHeadersCase {
    const char* name;
    std::string responseHeaders;
    std::string newCookies;
};

class ReplyCookiesTest : public ::testing::TestWithParam<ReplyHeadersCase> {};

TEST_P(ReplyCookiesTest, TakesTheCookieOfEverySetCookieLine) {
    EXPECT_EQ(CookiesFromResponseHeaders(NormalizeSetCookie(GetParam().responseHeaders)),
              GetParam().newCookies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyCookiesTest,
    ::testing::Values(
        ReplyHeadersCase{"MixedCase", "set-cookie: A=1; path=/\r\nSet-Cookie: B=2", "A=1; B=2"},
        ReplyHeadersCase{"None", "Content-Length: 2\r\nServer: x", ""},
        ReplyHeadersCase{"NoSemicolonKeepsWholeValue", "SET-COOKIE:   T=a b  ", "T=a b"},
        ReplyHeadersCase{"AttributesDropped",
                         "Set-Cookie: S=x; Expires=Wed, 21 Oct 2037 07:28:00 GMT; HttpOnly",
                         "S=x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn
