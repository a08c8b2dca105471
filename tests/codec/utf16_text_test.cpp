#include "codec/utf16_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillorn {
namespace {

using namespace std::string_literals;

TEST(Utf16TextTest, RoundTripsEveryPlane) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AK=1\r\n", "A\0K\0=\0001\0\r\0\n\0"s},
        {"中文", "\x2D\x4E\x87\x65"s},
        {"한", "\x5C\xD5"s},
        {"😀", "\x3D\xD8\x00\xDE"s},
        {"a\0b"s, "a\0\0\0b\0"s},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(Utf8ToUtf16Le(utf8), utf16) << utf8;
        EXPECT_EQ(Utf16LeToUtf8(utf16), utf8) << utf8;
    }
}

TEST(Utf16TextTest, BrokenInputBecomesReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // A lone high surrogate, a lone low surrogate, an odd last byte.
    EXPECT_EQ(Utf16LeToUtf8("\x3D\xD8"
                            "a\0"s),
              replacement + "a");
    EXPECT_EQ(Utf16LeToUtf8("\x00\xDE"s), replacement);
    EXPECT_EQ(Utf16LeToUtf8("a\0b"s), "a" + replacement);
    EXPECT_EQ(Utf8ToUtf16Le("\xFF"), "\xFD\xFF"s);
}

}  // namespace
}  // namespace quillorn
