#include <gtest/gtest.h>

#include <string>

#include "codec/text_codec.h"
#include "json/json_document.h"

namespace quillorn {
namespace {

// Test texts are written in UTF-8; the document speaks code page 936.
AnsiText Ansi(std::string_view utf8) {
    return Utf8ToAnsi(utf8);
}

TEST(JsonDocumentParseTest, ResultAndValueHeld) {
    const struct {
        std::string text;
        bool parsed;
        const char* json;
    } cases[] = {
        {"{}", true, "{}"},
        {"null", false, "null"},
        {"", false, "null"},
        {"  \t\r\n ", false, "null"},
        {"not json", false, "null"},
        {"{\"a\":1,}", false, "null"},
        {"// note\n{}", false, "null"},
        {"{} {}", false, "null"},
        {"{'a':1}", false, "null"},
        {"[01]", false, "null"},
        {" [1, 2.50, \"x\"] ", true, "[1,2.5,\"x\"]"},
        {"\"abc\"", true, "\"abc\""},
        {"0", true, "0"},
        {"false", true, "false"},
        {"-0.0", true, "0"},
        {"1E2", true, "100"},
        {"{\"b\":1,\"a\":2,\"b\":3}", true, "{\"b\":3,\"a\":2}"},
        {std::string("{\"a\":1}\0trailing", 16), true, "{\"a\":1}"},
        {"{\"s\":\"\\u0000x\\u001f\\/\"}", true, "{\"s\":\"\\u0000x\\u001f/\"}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        EXPECT_EQ(doc.Parse(c.text), c.parsed) << c.text;
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.text;
    }
}

TEST(JsonDocumentParseTest, FreshDocumentHoldsAnEmptyObject) {
    JsonDocument doc;
    EXPECT_EQ(doc.ToJsonText(), "{}");
    EXPECT_EQ(doc.Count(""), 0);
    EXPECT_EQ(doc.KindOf(""), JsonKind::Object);
}

TEST(JsonDocumentParseTest, SecondParseReplacesTheValueCompletely) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("{\"access_token\":\"t1\",\"words_result\":[{\"words\":\"a\"}]}"));
    ASSERT_TRUE(doc.Parse("{\"other\":1}"));
    EXPECT_EQ(doc.GetText("['access_token']", false), "");
    EXPECT_EQ(doc.Count("['words_result']"), -2);
    EXPECT_EQ(doc.ToJsonText(), "{\"other\":1}");
    EXPECT_FALSE(doc.Parse("broken"));
    EXPECT_EQ(doc.Count("['words_result']"), 0);
    EXPECT_EQ(doc.ToJsonText(), "null");
}

constexpr const char* kFixture = R"({
  "s": "text", "three": 3, "half": 2.5, "third": 0.3333333333333333, "t": true, "f": false,
  "n": null, "obj": {"a": [1, 2]}, "eobj": {}, "arr": [1, "two", 3], "empty": [],
  "quote": "a\"b\\c", "neg": -0.0000001, "big": 12345678901234567890,
  "cn": "\u4e2d\u6587", "rawcn": "中文", "emoji": "\ud83d\ude00x", "euro": "\u20ac",
  "nested": {"list": [{"k": "v"}]}
})";

class JsonDocumentReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_doc.Parse(Ansi(kFixture))); }
    JsonDocument m_doc;
};

TEST_F(JsonDocumentReadTest, Count) {
    const struct {
        const char* path;
        std::int32_t count;
    } cases[] = {
        {"arr", 3},
        {"['arr']", 3},
        {"empty", 0},
        {"obj", 1},
        {"eobj", 0},
        {"", 19},
        {"n", -2},
        {"missing", -2},
        {"['missing']", -2},
        {"nested.list[5]", -2},
        {"missing.x", 0},
        {"n.x", 0},
        {"result[0].data", 0},
        {"arr[", 0},
        {"arr]", 0},
        {"s", 0},
        {"three", 0},
        {"t", 0},
        {"arr.length", 0},
        {"nested.list", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_doc.Count(c.path), c.count) << c.path;
    }
}

TEST_F(JsonDocumentReadTest, GetTextPlain) {
    const struct {
        const char* path;
        AnsiText text;
    } cases[] = {
        {"s", "text"},
        {"['s']", "text"},
        {"three", "3"},
        {"half", "2.5"},
        {"third", "0.333333"},
        {"neg", "-0"},
        {"big", "12345678901234567168"},
        {"['three']", ""},  // a bracket path is no path for the number check
        {"t", ""},
        {"n", ""},
        {"missing", ""},
        {"missing.x", ""},
        {"obj", ""},
        {"arr", ""},
        {"", ""},
        {"arr[1]", "two"},
        {"arr['1']", "two"},
        {"arr[0]", "1"},
        {"arr.length", "3"},
        {"s.length", "4"},
        {"s[1]", "e"},
        {"s[9]", ""},
        {"quote", "a\"b\\c"},
        {"cn", Ansi("中文")},
        {"rawcn", Ansi("中文")},
        {"emoji", "?x"},
        {"emoji.length", "3"},
        {"emoji[0]", "?"},
        {"nested.list[0].k", "v"},
        {"nested['list'][0]['k']", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_doc.GetText(c.path, false), c.text) << c.path;
    }
}

TEST_F(JsonDocumentReadTest, GetTextAsJson) {
    const struct {
        const char* path;
        AnsiText json;
    } cases[] = {
        {"obj", "{\"a\":[1,2]}"},
        {"['obj']", "{\"a\":[1,2]}"},
        {"missing", ""},
        {"missing.x", ""},
        {"s", "\"text\""},
        {"three", "3"},
        {"third", "0.3333333333333333"},
        {"neg", "-1e-7"},
        {"big", "12345678901234567000"},
        {"t", "true"},
        {"n", "null"},
        {"eobj", "{}"},
        {"empty", "[]"},
        {"quote", "\"a\\\"b\\\\c\""},
        {"cn", Ansi("\"中文\"")},
        {"emoji", "\"?x\""},
        {"emoji[0]", "\"\\ud83d\""},
        {"s.length", "4"},
        {"nested", "{\"list\":[{\"k\":\"v\"}]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_doc.GetText(c.path, true), c.json) << c.path;
    }
}

TEST_F(JsonDocumentReadTest, GetMemberJsonUsesTheDottedForm) {
    EXPECT_EQ(m_doc.GetMemberJson("obj.a"), "[1,2]");
    EXPECT_EQ(m_doc.GetMemberJson("arr[1]"), "\"two\"");
    EXPECT_EQ(m_doc.GetMemberJson("['obj']"), "");
    EXPECT_EQ(m_doc.GetMemberJson("missing"), "");
    EXPECT_EQ(m_doc.GetMemberJson(""), "");
}

TEST_F(JsonDocumentReadTest, KindOf) {
    const struct {
        const char* path;
        JsonKind kind;
    } cases[] = {
        {"n", JsonKind::Null},
        {"missing", JsonKind::Null},
        {"nested.list[3]", JsonKind::Null},
        {"three", JsonKind::Number},
        {"obj", JsonKind::Object},
        {"eobj", JsonKind::Object},
        {"arr", JsonKind::Array},
        {"empty", JsonKind::Array},
        {"s", JsonKind::Text},
        {"t", JsonKind::Other},
        {"f", JsonKind::Other},
        {"missing.x", JsonKind::Other},
        {"n.x", JsonKind::Other},
        {"", JsonKind::Object},
        {"['s']", JsonKind::Other},
        {"arr.length", JsonKind::Number},
        {"s[0]", JsonKind::Text},
        {"a b", JsonKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_doc.KindOf(c.path), c.kind) << c.path;
    }
}

TEST_F(JsonDocumentReadTest, GetNumber) {
    const struct {
        const char* path;
        double number;
    } cases[] = {
        {"three", 3},
        {"half", 2.5},
        {"t", -1},
        {"f", 0},
        {"s", 0},
        {"n", 0},
        {"obj", 0},
        {"missing", 0},
        {"missing.x", 0},
        {"arr.length", 3},
        {"arr[2]", 3},
        {"['three']", 0},
        {"big", 12345678901234567890.0},
        {"cn.length", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_doc.GetNumber(c.path), c.number) << c.path;
    }
}

TEST_F(JsonDocumentReadTest, CharacterThatCodePage936CannotHoldBecomesQuestionMark) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("{\"a\":\"x\\u0e01\\u4e2dy\\ud83d\\ude00\"}"));
    EXPECT_EQ(doc.GetText("a", false), "x?" + Ansi("中") + "y?");
}

TEST(JsonDocumentRootTest, KindOfAndCountOfTheRoot) {
    const struct {
        const char* text;
        JsonKind kind;
        std::int32_t count;
    } cases[] = {
        {"[1,2,3]", JsonKind::Array, 3}, {"{\"a\":1}", JsonKind::Object, 1},
        {"\"s\"", JsonKind::Text, 0},    {"7", JsonKind::Number, 0},
        {"true", JsonKind::Other, 0},    {"null", JsonKind::Null, -2},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        doc.Parse(c.text);
        EXPECT_EQ(doc.KindOf(""), c.kind) << c.text;
        EXPECT_EQ(doc.Count(""), c.count) << c.text;
    }
}

TEST(JsonDocumentRootTest, NumbersAreWrittenAsEcmaScriptWritesThem) {
    JsonDocument doc;
    ASSERT_TRUE(
        doc.Parse("[3.0, 1e21, 1e-7, 0.1, 1.2345678901234568e20, -0.0, -0, 100, 123e-20, "
                  "9007199254740993, 18446744073709551615, -1.5E+3]"));
    EXPECT_EQ(doc.ToJsonText(),
              "[3,1e+21,1e-7,0.1,123456789012345680000,0,0,100,1.23e-18,9007199254740992,"
              "18446744073709552000,-1500]");
}

TEST(JsonDocumentRootTest, StringsAreEscapedAsJsonStringifyDoes) {
    JsonDocument doc;
    doc.SetRoot(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f") + Ansi("中"), false);
    EXPECT_EQ(doc.ToJsonText(),
              "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f" + Ansi("中") + "\"");
}

}  // namespace
}  // namespace quillorn
