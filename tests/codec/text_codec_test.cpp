#include "codec/text_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace quillorn {
namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::string ansi;
};

TEST(Utf8ToAnsiTest, Conversions) {
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Hello, world! 123", "Hello, world! 123"},
        {"one Chinese character", "\xE4\xB8\xAD", "\xD6\xD0"},
        {"Chinese words", "\xE4\xB8\xAD\xE6\x96\x87 ok", "\xD6\xD0\xCE\xC4 ok"},
        {"stops at the first NUL", std::string("abc\0def", 7), "abc"},
        {"leading NUL", std::string("\0abc", 4), ""},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"emoji, not in the code page", "a\xF0\x9F\x98\x80z", "a?z"},
        {"character outside the code page", "\xE0\xB8\x81", "?"},
        {"truncated sequence at the end", "ab\xE4\xB8", "ab?"},
        {"truncated sequence before ASCII", "\xE4\xB8x", "?x"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"invalid bytes", "\xFF\xFE", "??"},
        {"overlong encoding", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"malformed then valid", "\xC3\x28\xE4\xB8\xAD", "?(\xD6\xD0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.what;
    }
}

TEST(Utf8ToAnsiTest, SpanAndStringFormsAgree) {
    const std::string text = "\xE4\xB8\xAD\xFFq";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(Utf8ToAnsi(bytes), Utf8ToAnsi(text));
}

TEST(Utf8ToAnsiTest, LongTextWithManyReplacements) {
    std::string utf8;
    std::string ansi;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "\xE4\xB8\xAD\xF0\x9F\x98\x80x\xC0";
        ansi += "\xD6\xD0?x?";
    }
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
}

TEST(AnsiToUtf8Test, Conversions) {
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "plain", "plain"},
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
        {"lead byte at the end", "a\xEF\xBF\xBD", "a\xD6"},
        {"lead byte before a byte that cannot trail keeps that byte",
         "\xEF\xBF\xBD"
         "1 ",
         "\xD6"
         "1 "},
        {"byte that is no character", "\xEF\xBF\xBD", "\xFF"},
    };
    for (const Case& c : cases) {
        // Here `utf8` is the expected result and `ansi` the input.
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.what;
    }
}

TEST(AnsiToUtf8Test, RoundTripsThroughUtf8ToAnsi) {
    const std::string texts[] = {"", "abc", "\xD6\xD0\xCE\xC4\xCA\xB6\xB1\xF0", "\xB0\xA1 \xF7\xFE",
                                 "\x80\x81\x40"};
    for (const std::string& ansi : texts) {
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
    }
}

}  // namespace
}  // namespace quillorn
