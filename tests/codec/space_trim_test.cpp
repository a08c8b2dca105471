#include "codec/space_trim.h"

#include <gtest/gtest.h>

namespace quillorn {
namespace {

struct SpaceCase {
    const char* name;
    std::string text;
    std::string trimmed;
    std::string withoutSpaces;
};

class SpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceTest, TrimsAndRemovesAsciiAndFullWidthSpaces) {
    const SpaceCase& c = GetParam();
    EXPECT_EQ(TrimSpaces(c.text), c.trimmed);
    EXPECT_EQ(RemoveAllSpaces(c.text), c.withoutSpaces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceTest,
    ::testing::Values(
        SpaceCase{"Empty", "", "", ""}, SpaceCase{"OnlySpaces", "  \xA1\xA1 ", "", ""},
        SpaceCase{"AsciiBothEnds", "  a b  ", "a b", "ab"},
        SpaceCase{"FullWidthBothEnds",
                  "\xA1\xA1"
                  "a\xA1\xA1"
                  "b\xA1\xA1",
                  "a\xA1\xA1"
                  "b",
                  "ab"},
        SpaceCase{"TabsCrLfStay", "\t a\r\n ", "\t a\r\n", "\ta\r\n"},
        // 0xB0 0xA1 is one character, so the 0xA1 0xA1 that straddles it is no full-width space.
        SpaceCase{"StraddlingBytesAreNoSpace", "\xB0\xA1\xA1\xA1", "\xB0\xA1", "\xB0\xA1"},
        SpaceCase{"LoneA1Stays", "a\xA1", "a\xA1", "a\xA1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn
