#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "json/json_document.h"

namespace quillorn {
namespace {

std::string Nested(std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + 1);
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    // An object needs a value inside; an empty array is complete.
    text += open == "[" ? "" : "0";
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(HostileInputTest, DeepNestingIsRefusedBeyondTheLimit) {
    const struct {
        std::size_t depth;
        const char* open;
        const char* close;
        bool parsed;
    } cases[] = {
        {100000, "[", "]", false}, {100000, "{\"a\":", "}", false}, {10001, "[", "]", false},
        {10000, "[", "]", true},   {10000, "{\"a\":", "}", true},
    };
    for (const auto& c : cases) {
        const std::string text = Nested(c.depth, c.open, c.close);
        JsonDocument doc;
        EXPECT_EQ(doc.Parse(text), c.parsed) << c.depth << c.open;
        // Compared as truth values: a failure must not print megabytes of brackets.
        EXPECT_TRUE(doc.ToJsonText() == (c.parsed ? text : "null")) << c.depth << c.open;
    }
}

TEST(HostileInputTest, UnclosedDeepNestingFails) {
    JsonDocument doc;
    EXPECT_FALSE(doc.Parse(std::string(100000, '[')));
    EXPECT_EQ(doc.Count(""), -2);
}

TEST(HostileInputTest, FiftyMegabyteReply) {
    const std::string words(50u << 20, 'w');
    const std::string reply = "{\"words_result\":[{\"words\":\"" + words + "\"}],\"log_id\":1}";
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(reply));
    EXPECT_EQ(doc.Count("['words_result']"), 1);
    EXPECT_EQ(doc.GetText("['words_result'][0].words", false).size(), words.size());
}

TEST(HostileInputTest, BytesThatAreNoCodePage936Text) {
    JsonDocument doc;
    // 0xFF is never a code page 936 byte and 0x81 0x20 no character: both read as unknown.
    ASSERT_TRUE(doc.Parse("{\"a\":\"x\xFFy\x81 z\"}"));
    EXPECT_EQ(doc.GetText("a", false), "x?y? z");
    // Stray bytes outside strings make the text invalid.
    EXPECT_FALSE(doc.Parse("{\"a\":1}\xFF"));
    EXPECT_FALSE(doc.Parse("\xEF\xBB\xBF{}"));
    // UTF-8 passed through unconverted is still read; it just is not the text it was meant as.
    EXPECT_TRUE(doc.Parse("{\"a\":\"\xE4\xB8\xAD\xC3\"}"));
    EXPECT_EQ(doc.KindOf("a"), JsonKind::Text);
}

TEST(HostileInputTest, MalformedPathsYieldFailureResultsAndChangeNothing) {
    const char* const paths[] = {
        "[",    "]",        "a[",   "a]",    "a['",   "a[\"x']",  "a['x\"]", "a['x]", "a[\"",
        "\\",   "a.\\u00",  "a[0",  "[[0]]", "a..",   "a(",       "a['\\",   "a[0]]", ".",
        "a.b[", "x'];da={", "a\"]", "a[-]",  "a[1e]", "\xFF\xFE", "a[0x",    "a[''",
    };
    const char* const fixture = "{\"a\":{\"b\":[1,2]},\"x\":\"y\"}";
    for (const char* path : paths) {
        JsonDocument doc;
        ASSERT_TRUE(doc.Parse(fixture));
        EXPECT_EQ(doc.GetText(path, false), "") << path;
        EXPECT_EQ(doc.GetText(path, true), "") << path;
        EXPECT_EQ(doc.GetMemberJson(path), "") << path;
        EXPECT_EQ(doc.GetNumber(path), 0) << path;
        EXPECT_EQ(doc.Count(path), 0) << path;
        EXPECT_EQ(doc.KindOf(path), JsonKind::Other) << path;
        EXPECT_FALSE(doc.HasMember(path)) << path;
        std::vector<AnsiText> names{"stale"};
        EXPECT_EQ(doc.MemberNames(names, path), 0) << path;
        EXPECT_TRUE(names.empty()) << path;
        EXPECT_EQ(doc.GetMemberDocument(path).ToJsonText(), "null") << path;
        EXPECT_EQ(doc.GetElementText(0, path, true), "") << path;
        doc.SetMember(path, "v", false);
        doc.SetMemberJson(path, "1");
        doc.SetMemberNumber(path, 1);
        doc.AppendToArray("v", path, false);
        doc.DeleteMember(path);
        EXPECT_EQ(doc.ToJsonText(), fixture) << path;
    }
}

TEST(HostileInputTest, RandomPathsAndTextsNeverBreakTheDocument) {
    // Random mixes of the characters that matter to the two grammars; every operation must come
    // back, and a read must leave the value as it was.
    const std::string alphabet = "[]{}'\"\\.,:0123456789abxu-e \n\t\xD6\xD0\xFF";
    std::mt19937 random(4);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    const char* const fixture = "{\"a\":{\"b\":[1,\"s\",{\"c\":null}]},\"x\":\"y\"}";
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(fixture));
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += alphabet[pick(random)];
        }
        doc.GetText(text, round % 2 == 0);
        doc.Count(text);
        doc.KindOf(text);
        std::vector<AnsiText> names;
        doc.MemberNames(names, text);
        ASSERT_EQ(doc.ToJsonText(), fixture) << text;
        JsonDocument scratch;
        scratch.Parse(text);
        scratch.SetMember(text, text, true);
        scratch.AppendToArray(text, text, round % 3 == 0);
        scratch.SetRoot(text, true);
        EXPECT_FALSE(scratch.ToJsonText().empty());
    }
}

}  // namespace
}  // namespace quillorn
