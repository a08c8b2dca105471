#include "codec/text_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillorn {
namespace {

using ::testing::ElementsAre;

struct FindCase {
    const char* name;
    std::string text;
    std::string what;
    std::size_t from;
    bool ignoreCase;
    std::size_t expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsOnCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(c.text, c.what, c.from, c.ignoreCase), c.expected);
}

constexpr std::size_t kNone = std::string_view::npos;

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(
        FindCase{"Plain", "Accept: */*", "Accept:", 0, false, 0},
        FindCase{"CaseSensitive", "accept: */*", "Accept:", 0, false, kNone},
        FindCase{"IgnoreCase", "X: sEt-CoOkIe", "Set-Cookie", 0, true, 3},
        // 0xB0 0x41 is one character; its second byte is the letter "A" and must not match.
        FindCase{"NeverOnSecondByte",
                 "\xB0"
                 "Accept:",
                 "Accept:", 0, false, kNone},
        FindCase{"AfterTwoByteCharacter",
                 "\xB0\xA1"
                 "Accept:",
                 "Accept:", 0, false, 2},
        FindCase{"LoneLeadByteAtEnd", "ab\xB0", "\xB0", 0, false, 2},
        FindCase{"FromOffset", "a;b;c", ";", 2, false, 3},
        FindCase{"Missing", "abc", "d", 0, false, kNone},
        FindCase{"EmptyNeedleAtStart", "abc", "", 1, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceTextTest, ReplacesEveryMatchLeftToRight) {
    EXPECT_EQ(ReplaceText("a;;;b", ";;", ";"), "a;;b");
    EXPECT_EQ(ReplaceText("SET-COOKIE: x\r\nset-cookie: y", "Set-Cookie", "Set-Cookie", true),
              "Set-Cookie: x\r\nSet-Cookie: y");
    EXPECT_EQ(ReplaceText("\xB0"
                          "ab",
                          "ab", "X"),
              "\xB0"
              "ab");
    EXPECT_EQ(ReplaceText("abc", "", "X"), "abc");
}

TEST(SplitTextTest, KeepsEmptyPieces) {
    EXPECT_THAT(SplitText("a\r\n\r\nb", "\r\n"), ElementsAre("a", "", "b"));
    EXPECT_THAT(SplitText("a;b;", ";"), ElementsAre("a", "b", ""));
    EXPECT_THAT(SplitText("", ";"), ElementsAre(""));
    EXPECT_THAT(SplitText("a\nb", "\r\n"), ElementsAre("a\nb"));
}

struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    std::size_t start;
    bool ignoreCase;
    std::string expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, TakesTextBetweenMarkers) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected);
}

// "#引号" in code page 936 bytes.
const std::string kQuote = "#\xD2\xFD\xBA\xC5";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"SetCookie", "Set-Cookie: A=1; path=/", "Set-Cookie:", ";", 1, false, " A=1"},
        BetweenCase{"RightMarkerAfterLeft", ";x=Set-Cookie:B=2;", "Set-Cookie:", ";", 1, false,
                    "B=2"},
        BetweenCase{"MissingLeft", "abc", "x", "c", 1, false, ""},
        BetweenCase{"MissingRight", "abc", "a", "x", 1, false, ""},
        BetweenCase{"StartSkipsFirst", "[1][2]", "[", "]", 2, false, "2"},
        BetweenCase{"StartPastEnd", "[1]", "[", "]", 9, false, ""},
        BetweenCase{"QuotePlaceholder", "{\"token\":\"abc\"}", "\"token\":" + kQuote, kQuote, 1,
                    false, "abc"},
        BetweenCase{"IgnoreCase", "SET-COOKIE:a;", "set-cookie:", ";", 1, true, "a"},
        BetweenCase{"CaseSensitiveByDefault", "SET-COOKIE:a;", "set-cookie:", ";", 1, false, ""},
        // The first "[" is the second byte of 0xB0 0x5B, so the search finds the second one.
        BetweenCase{"LeftMarkerNotInsideCharacter", "\xB0[x][y]", "[", "]", 1, false, "y"},
        BetweenCase{"RightMarkerSecondByteSkipped", "[\xB0]z]", "[", "]", 1, false, "\xB0]z"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn
