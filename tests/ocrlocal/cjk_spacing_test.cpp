#include "ocrlocal/detail/cjk_spacing.h"

#include <gtest/gtest.h>

#include <string>

namespace quillorn {
namespace {

struct SpacingCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const SpacingCase& spacingCase, std::ostream* os) {
    *os << spacingCase.name;
}

class CjkSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(CjkSpacingTest, RemovesOnlySpacesInsideCjkText) {
    EXPECT_EQ(RemoveCjkSpaces(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CjkSpacingTest,
    ::testing::Values(
        SpacingCase{"BetweenIdeographs", "保 存 配 置", "保存配置"},
        SpacingCase{"RunOfSpaces", "文件   编辑", "文件编辑"},
        SpacingCase{"BeforeWidePunctuation", "失 败 ， 请 重 试 。", "失败，请重试。"},
        SpacingCase{"AfterWidePunctuation", "（ 共 ）", "（共）"},
        SpacingCase{"BetweenWidePunctuation", "好 。 ！", "好。！"},
        SpacingCase{"SharedQuotesNextToCjk", "“ 截 图 ” 。", "“截图”。"},
        SpacingCase{"SharedQuotesBetweenEachOther", "” “", "” “"},
        SpacingCase{"LatinWordsKept", "Settings saved", "Settings saved"},
        SpacingCase{"CjkNextToNumberKept", "版 本 1.0.0 已 安 装", "版本 1.0.0 已安装"},
        SpacingCase{"CjkNextToLatinKept", "请 输 入 Secret Key 和 API Key",
                    "请输入 Secret Key 和 API Key"},
        SpacingCase{"AsciiPunctuationKept", "好 , 的", "好 , 的"},
        SpacingCase{"IdeographicSpaceKept", "文\u3000件", "文\u3000件"},
        SpacingCase{"LeadingAndTrailingKept", " 文 件 ", " 文件 "},
        SpacingCase{"ExtensionBIdeographs", "\U00020000 \U00020001", "\U00020000\U00020001"},
        SpacingCase{"MalformedBytesKept", "\xE6\x96 \xE4\xBB\xB6", "\xE6\x96 \xE4\xBB\xB6"},
        SpacingCase{"TruncatedAtEnd", "件 \xE4\xBB", "件 \xE4\xBB"}, SpacingCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillorn
