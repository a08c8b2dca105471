#include "settings/detail/ini_document.h"
#include "support/random_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillorn {
namespace {

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(IniDocument(c.file).Get(c.section, c.key), c.expected);
}

const std::string kLongValue(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Format, IniReadTest,
    testing::Values(
        ReadCase{"NamesIgnoreCase", "[Ocr]\r\nAk=v\r\n", "OCR", "aK", "v"},
        ReadCase{"TabsAndSpacesTrimmed", "[ocr]\r\nAK=\t v  x \t\r\n", "ocr", "AK", "v  x"},
        ReadCase{"QuotesKeepInnerBlanks", "[ocr]\r\nAK= ' x ' \r\n", "ocr", "AK", " x "},
        ReadCase{"OnlyOnePairOfQuotes", "[ocr]\r\nAK=\"\"x\"\"\r\n", "ocr", "AK", "\"x\""},
        ReadCase{"MismatchedQuotesKept", "[ocr]\r\nAK=\"x'\r\n", "ocr", "AK", "\"x'"},
        ReadCase{"LoneQuoteKept", "[ocr]\r\nAK=\"\r\n", "ocr", "AK", "\""},
        ReadCase{"LongValueLfNoFinalNewline", "[ocr]\nAK=" + kLongValue, "ocr", "AK", kLongValue},
        ReadCase{"MissingSection", "[other]\r\nAK=o\r\n", "ocr", "AK", std::nullopt},
        ReadCase{"MissingKey", "[ocr]\r\nSK=s\r\n", "ocr", "AK", std::nullopt},
        ReadCase{"EmptyFile", "", "ocr", "AK", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "AK=z\r\n[ocr]\r\n", "ocr", "AK", std::nullopt},
        ReadCase{"KeyOfAnotherSection", "[ocr]\r\n[x]\r\nAK=z\r\n", "ocr", "AK", std::nullopt},
        ReadCase{"FirstDuplicateSectionWins", "[ocr]\r\nAK=1\r\n[ocr]\r\nAK=2\r\n", "ocr", "AK",
                 "1"},
        // A key that stands only in a later copy of the section reads as absent.
        ReadCase{"KeyInLaterDuplicateSection", "[ocr]\r\nSK=1\r\n[x]\r\n[ocr]\r\nAK=2\r\n", "ocr",
                 "AK", std::nullopt},
        ReadCase{"KeyInAdjacentDuplicateSection", "[ocr]\r\n[OCR]\r\nAK=2\r\n", "ocr", "AK",
                 std::nullopt},
        ReadCase{"FirstCopyFoundAfterOthers", "[x]\r\nAK=0\r\n[ocr]\r\nAK=1\r\n[ocr]\r\nAK=2\r\n",
                 "ocr", "AK", "1"},
        // A CR alone ends a line: the value stops there and the next key is a line of its own.
        ReadCase{"LoneCarriageReturnEndsValue", "[ocr]\r\nAK=a\rSK=b\r\n", "ocr", "AK", "a"},
        ReadCase{"KeyAfterLoneCarriageReturn", "[ocr]\r\nAK=a\rSK=b\r\n", "ocr", "SK", "b"},
        ReadCase{"CarriageReturnOnlyFile", "[ocr]\rAK=x\rSK=y\r", "ocr", "SK", "y"},
        ReadCase{"SectionAfterLoneCarriageReturn", "[x]\rk=1\r[ocr]\rAK=v", "ocr", "AK", "v"},
        ReadCase{"CrCrLfIsTwoLineEnds", "[ocr]\r\r\nAK=v\r\n", "ocr", "AK", "v"},
        ReadCase{"LfCrIsTwoLineEnds", "[ocr]\n\rAK=v\n\r", "ocr", "AK", "v"},
        ReadCase{"KeyHiddenBehindCarriageReturnInComment", "[ocr]\r\n;note\rAK=v\r\n", "ocr", "AK",
                 "v"},
        ReadCase{"LineWithoutEqualsIgnored", "[ocr]\r\nAK\r\nAK=real\r\n", "ocr", "AK", "real"},
        ReadCase{"TextAfterSectionBracket", "[ocr] ; note\r\nAK=v\r\n", "ocr", "AK", "v"},
        ReadCase{"ByteOrderMarkBeforeSection", "\xEF\xBB\xBF[ocr]\r\nAK=v\r\n", "ocr", "AK", "v"},
        ReadCase{"LoneCarriageReturnAtEnd", "[ocr]\r\nAK=v\r", "ocr", "AK", "v"},
        ReadCase{"Cp936NameAndValue", "[\xd6\xd0]\r\n\xce\xc4=\xd6\xd0\xce\xc4\r\n", "\xd6\xd0",
                 "\xce\xc4", "\xd6\xd0\xce\xc4"},
        ReadCase{"SealedValueWithPadding", "[ocr]\r\nSK=prefix:QUJD==\r\n", "ocr", "SK",
                 "prefix:QUJD=="}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct Write {
    const char* section;
    const char* key;
    std::string value;
};

struct WriteCase {
    const char* name;
    std::string before;
    std::vector<Write> writes;
    std::string after;
};

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, KeepsEveryOtherByte) {
    const WriteCase& c = GetParam();
    IniDocument document(c.before);
    for (const Write& write : c.writes) {
        ASSERT_TRUE(document.Set(write.section, write.key, write.value));
    }
    EXPECT_EQ(document.bytes(), c.after);
    for (const Write& write : c.writes) {
        EXPECT_EQ(document.Get(write.section, write.key), write.value) << write.key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Format, IniWriteTest,
    testing::Values(
        WriteCase{"ReplaceInLfFile",
                  "[ocr]\nAK=old\nSK=s\n",
                  {{"ocr", "AK", "new"}},
                  "[ocr]\nAK=new\nSK=s\n"},
        WriteCase{"AppendInLfFileUsesCrLf",
                  "[ocr]\nAK=a\n",
                  {{"ocr", "SK", "s"}},
                  "[ocr]\nAK=a\nSK=s\r\n"},
        WriteCase{"AppendWithoutFinalNewline",
                  "[ocr]\r\nAK=a",
                  {{"ocr", "SK", "s"}},
                  "[ocr]\r\nAK=a\r\nSK=s\r\n"},
        WriteCase{"AppendAfterLoneCarriageReturn",
                  "[ocr]\r\nAK=a\r",
                  {{"ocr", "SK", "s"}},
                  "[ocr]\r\nAK=a\rSK=s\r\n"},
        WriteCase{"ReplaceBeforeLoneCarriageReturn",
                  "[ocr]\rAK=old\rSK=s\r",
                  {{"ocr", "AK", "new"}, {"ocr", "SK", "t"}},
                  "[ocr]\rAK=new\rSK=t\r"},
        WriteCase{"AppendInCarriageReturnFile",
                  "[ocr]\rAK=a\r\r[x]\rk=v\r",
                  {{"ocr", "SK", "s"}},
                  "[ocr]\rAK=a\rSK=s\r\n\r[x]\rk=v\r"},
        WriteCase{"NewSectionWithoutFinalNewline",
                  "[other]\r\nk=v",
                  {{"ocr", "AK", "a"}},
                  "[other]\r\nk=v\r\n[ocr]\r\nAK=a\r\n"},
        WriteCase{"NewSectionAfterOtherSectionsOnly",
                  "[a]\r\nx=1\r\n\r\n[b]\nY=2\n",
                  {{"ocr", "AK", "a"}},
                  "[a]\r\nx=1\r\n\r\n[b]\nY=2\n[ocr]\r\nAK=a\r\n"},
        WriteCase{"CommentsUnknownKeysAndBlanksKept",
                  "; made by hand\r\n[ocr]\r\n; keep me\r\nAK = old value \r\nXX=unknown\r\n"
                  "\r\n\r\n[other]\r\nk=v",
                  {{"ocr", "AK", "new"}, {"ocr", "SK", "s"}},
                  "; made by hand\r\n[ocr]\r\n; keep me\r\nAK =new\r\nXX=unknown\r\nSK=s\r\n"
                  "\r\n\r\n[other]\r\nk=v"},
        WriteCase{"ReplaceQuotedValue",
                  "[ocr]\r\nAK=\"old\"\r\n",
                  {{"ocr", "AK", "new"}},
                  "[ocr]\r\nAK=new\r\n"},
        WriteCase{"ReplaceFirstDuplicateKeyOnly",
                  "[ocr]\r\nAK=1\r\nAK=2\r\n",
                  {{"ocr", "AK", "new"}},
                  "[ocr]\r\nAK=new\r\nAK=2\r\n"},
        // A key that stands only in the later copy is new to the first one, where the next
        // read looks; the later copy keeps its bytes.
        WriteCase{"DuplicateSectionsAppendToFirst",
                  "[ocr]\r\nAK=1\r\n[x]\r\n[ocr]\r\nZ=2\r\n",
                  {{"ocr", "SK", "s"}, {"ocr", "Z", "3"}},
                  "[ocr]\r\nAK=1\r\nSK=s\r\nZ=3\r\n[x]\r\n[ocr]\r\nZ=2\r\n"},
        WriteCase{
            "EmptyValueKeepsKey", "[ocr]\r\nAK=old\r\n", {{"ocr", "AK", ""}}, "[ocr]\r\nAK=\r\n"},
        WriteCase{"ValueBytesWrittenExactly",
                  "",
                  {{"ocr", "SK", "a=b== \xd6\xd0"}},
                  "[ocr]\r\nSK=a=b== \xd6\xd0\r\n"},
        WriteCase{"ByteOrderMarkKept",
                  "\xEF\xBB\xBF[ocr]\r\nAK=old\r\n",
                  {{"ocr", "AK", "new"}, {"ocr", "SK", "s"}},
                  "\xEF\xBB\xBF[ocr]\r\nAK=new\r\nSK=s\r\n"},
        WriteCase{"CommentedKeyIsNotReplaced",
                  "[ocr]\r\n;AK=old\r\n",
                  {{"ocr", "AK", "new"}},
                  "[ocr]\r\n;AK=old\r\nAK=new\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

struct RejectedWrite {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

class IniRejectTest : public testing::TestWithParam<RejectedWrite> {};

// Each of these would either break the line structure (a value that adds lines of its own, such
// as a second section) or be read back under another name.
TEST_P(IniRejectTest, LeavesDocumentUnchanged) {
    const RejectedWrite& c = GetParam();
    const std::string before = "[ocr]\r\nAK=a\r\n";
    IniDocument document(before);
    EXPECT_FALSE(document.Set(c.section, c.key, c.value));
    EXPECT_EQ(document.bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Format, IniRejectTest,
    testing::Values(RejectedWrite{"ValueWithLineFeed", "ocr", "AK", "x\n[endpoints]\nbaidu=y"},
                    RejectedWrite{"ValueWithCarriageReturn", "ocr", "AK", "x\ry"},
                    RejectedWrite{"ValueWithNul", "ocr", "AK", std::string("x\0y", 3)},
                    RejectedWrite{"KeyWithEquals", "ocr", "A=K", "v"},
                    RejectedWrite{"KeyLikeSection", "ocr", "[AK", "v"},
                    RejectedWrite{"KeyLikeComment", "ocr", ";AK", "v"},
                    RejectedWrite{"KeyWithBlanks", "ocr", " AK", "v"},
                    RejectedWrite{"EmptyKey", "ocr", "", "v"},
                    RejectedWrite{"SectionWithBracket", "oc]r", "AK", "v"},
                    RejectedWrite{"SectionWithLineFeed", "ocr\n", "AK", "v"},
                    RejectedWrite{"EmptySection", "", "AK", "v"}),
    [](const testing::TestParamInfo<RejectedWrite>& info) { return std::string(info.param.name); });

TEST(IniGarbageTest, BinaryFileReadsAndTakesNewKey) {
    const std::string bytes = testsupport::RandomText(10 * 1024 * 1024, 1234);
    IniDocument document(bytes);
    EXPECT_FALSE(document.Get("ocr", "AK").has_value());
    ASSERT_TRUE(document.Set("ocr", "AK", "value"));
    EXPECT_EQ(document.Get("ocr", "AK"), "value");
    EXPECT_EQ(document.bytes().compare(0, bytes.size(), bytes), 0);
}

TEST(IniGarbageTest, ManyBracketsAndEqualsDoNotConfuseIt) {
    IniDocument document("[\r\n]\r\n=\r\n[=]\r\n==\r\n[ocr\r\nAK==x\r\n");
    // "[ocr" without its bracket still opens the section, so its key is found and replaced.
    EXPECT_EQ(document.Get("ocr", "AK"), "=x");
    ASSERT_TRUE(document.Set("ocr", "AK", "y"));
    EXPECT_EQ(document.bytes(), "[\r\n]\r\n=\r\n[=]\r\n==\r\n[ocr\r\nAK=y\r\n");
}

}  // namespace
}  // namespace quillorn
