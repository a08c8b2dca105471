#include "ocrlocal/detail/cjk_punctuation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quillorn {
namespace {

struct PunctuationCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const PunctuationCase& punctuationCase, std::ostream* os) {
    *os << punctuationCase.name;
}

class CjkPunctuationTest : public ::testing::TestWithParam<PunctuationCase> {};

TEST_P(CjkPunctuationTest, WidensOnlyPunctuationOfChineseText) {
    EXPECT_EQ(WidenCjkPunctuation(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CjkPunctuationTest,
    ::testing::Values(
        PunctuationCase{"CommaAfterIdeograph", "失败,请重试", "失败，请重试"},
        PunctuationCase{"EachMarkAfterIdeograph", "好:好;好!好?", "好：好；好！好？"},
        PunctuationCase{"ParenthesesPairFollowTheOpening", "文件 (共12 MB)", "文件 （共12 MB）"},
        PunctuationCase{"OpeningBeforeIdeograph", "3 (共)", "3 （共）"},
        PunctuationCase{"LatinParenthesesKept", "Key (API) and f(x)", "Key (API) and f(x)"},
        PunctuationCase{"NestedKeepTheirOwnWidth", "(共 3 (a) 个)", "（共 3 (a) 个）"},
        PunctuationCase{"ClosingAfterIdeographWithoutOpening", "共)", "共）"},
        PunctuationCase{"LatinPunctuationKept", "Saved, done: yes!", "Saved, done: yes!"},
        PunctuationCase{"CommaAfterNumberKept", "版本 1,2", "版本 1,2"},
        PunctuationCase{"SpacedCommaAfterIdeograph", "好 , 的", "好 ， 的"},
        PunctuationCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<PunctuationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillorn
