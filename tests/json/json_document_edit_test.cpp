#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "json/json_document.h"

namespace quillorn {
namespace {

AnsiText Ansi(std::string_view utf8) {
    return Utf8ToAnsi(utf8);
}

JsonDocument Parsed(std::string_view text) {
    JsonDocument doc;
    EXPECT_TRUE(doc.Parse(text)) << text;
    return doc;
}

using Names = std::vector<AnsiText>;

TEST(JsonDocumentCopyTest, CopiesShareTheValueUntilOneParses) {
    JsonDocument first = Parsed("{\"old\":1}");
    JsonDocument copy = first;
    first.SetMember("x", "1", false);
    EXPECT_EQ(copy.GetText("x", false), "1");
    copy.SetMemberNumber("y", 2);
    EXPECT_EQ(first.GetNumber("y"), 2);

    ASSERT_TRUE(first.Parse("{\"new\":true}"));
    EXPECT_EQ(copy.ToJsonText(), "{\"old\":1,\"x\":\"1\",\"y\":2}");
    EXPECT_EQ(first.ToJsonText(), "{\"new\":true}");
    first.SetMember("z", "3", false);
    EXPECT_FALSE(copy.HasMember("z"));

    JsonDocument assigned;
    assigned = copy;
    assigned.Clear();
    EXPECT_EQ(copy.ToJsonText(), "{}");
}

TEST(JsonDocumentCopyTest, MovedFromDocumentYieldsFailureResults) {
    JsonDocument doc = Parsed("{\"a\":[1]}");
    JsonDocument taken = std::move(doc);
    EXPECT_EQ(taken.Count("a"), 1);
    // The moved-from state is what is under test here.
    EXPECT_FALSE(doc.Parse("{}"));
    doc.SetMember("a", "x", false);
    doc.Reset(JsonKind::Array);
    doc.AppendToArray("1", "", true);
    EXPECT_EQ(doc.ToJsonText(), "");
    EXPECT_EQ(doc.GetText("a", false), "");
    EXPECT_EQ(doc.Count(""), 0);
    EXPECT_EQ(doc.KindOf(""), JsonKind::Other);
    EXPECT_FALSE(doc.HasMember("a"));
    Names names{"stale"};
    EXPECT_EQ(doc.MemberNames(names, ""), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(doc.GetMemberDocument("a").ToJsonText(), "null");
    EXPECT_EQ(taken.ToJsonText(), "{\"a\":[1]}");
}

TEST(JsonDocumentEditTest, SetMemberStoresTextExactlyOrJsonValues) {
    const struct {
        const char* path;
        AnsiText value;
        bool asJson;
        const char* json;  // the whole document afterwards
    } cases[] = {
        {"s", "say \"hi\" \\ there", false, "{\"k\":1,\"s\":\"say \\\"hi\\\" \\\\ there\"}"},
        {"k", "[1,{\"b\":null}]", true, "{\"k\":[1,{\"b\":null}]}"},
        {"k", "", true, "{\"k\":{}}"},
        {"k", "", false, "{\"k\":\"\"}"},
        {"k", "{broken", true, "{\"k\":1}"},
        {"k", "null", true, "{\"k\":null}"},
        {"deep.er", "x", false, "{\"k\":1}"},  // a step through a missing member
        {"k.x", "x", false, "{\"k\":1}"},      // a property of a number is ignored
        {"['k']", "x", false, "{\"k\":1}"},    // a bracket path is no dotted path
        {"", "x", false, "{\"k\":1}"},
        {"k[0]", "x", false, "{\"k\":1}"},
        {"new", "2", true, "{\"k\":1,\"new\":2}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Parsed("{\"k\":1}");
        doc.SetMember(c.path, c.value, c.asJson);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.path << " " << c.value;
    }
}

TEST(JsonDocumentEditTest, TextRoundTripsThroughSetMemberAndGetText) {
    const AnsiText texts[] = {"say \"hi\" \\ there", Ansi("中文，测试"), "tab\there", "{\"a\":1}"};
    for (const AnsiText& text : texts) {
        JsonDocument doc;
        doc.SetMember("a", text, false);
        EXPECT_EQ(doc.GetText("a", false), text);
        EXPECT_EQ(doc.KindOf("a"), JsonKind::Text);
    }
}

TEST(JsonDocumentEditTest, SetMemberJsonEmptyMakesTheMemberUndefined) {
    JsonDocument doc = Parsed("{\"a\":1,\"b\":2}");
    doc.SetMemberJson("a", "");
    EXPECT_FALSE(doc.HasMember("a"));
    EXPECT_EQ(doc.KindOf("a"), JsonKind::Null);
    EXPECT_EQ(doc.ToJsonText(), "{\"b\":2}");
    // The member still exists for enumeration, as it would in the engine.
    EXPECT_EQ(doc.Count(""), 2);
    Names names;
    EXPECT_EQ(doc.MemberNames(names, ""), 2);
    EXPECT_EQ(names, (Names{"a", "b"}));
    doc.SetMemberJson("b", "[true]");
    doc.SetMemberJson("c", "nope");
    EXPECT_EQ(doc.ToJsonText(), "{\"b\":[true]}");
}

TEST(JsonDocumentEditTest, SetMemberNumberGoesThroughNumberText) {
    const struct {
        double number;
        const char* json;
    } cases[] = {
        {3, "{\"n\":3}"},
        {1.0 / 3, "{\"n\":0.333333}"},
        {0.0000001, "{\"n\":0}"},
        {-2.5, "{\"n\":-2.5}"},
        {1e300, "{\"n\":1e+300}"},
        {std::numeric_limits<double>::quiet_NaN(), "{\"n\":\"old\"}"},
        {std::numeric_limits<double>::infinity(), "{\"n\":\"old\"}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Parsed("{\"n\":\"old\"}");
        doc.SetMemberNumber("n", c.number);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.number;
    }
}

TEST(JsonDocumentEditTest, ArrayElementsAndLength) {
    JsonDocument doc = Parsed("{\"list\":[\"p\",\"q\"]}");
    doc.SetMember("list[3]", "s", false);
    EXPECT_EQ(doc.ToJsonText(), "{\"list\":[\"p\",\"q\",null,\"s\"]}");
    EXPECT_EQ(doc.Count("list"), 3);  // the hole is not enumerated
    EXPECT_EQ(doc.KindOf("list[2]"), JsonKind::Null);
    doc.SetMemberNumber("list.length", 1);
    EXPECT_EQ(doc.ToJsonText(), "{\"list\":[\"p\"]}");
    doc.SetMember("list.length", "-1", true);
    doc.SetMember("list.name", "x", false);
    EXPECT_EQ(doc.ToJsonText(), "{\"list\":[\"p\"]}");
    // Growing by millions of holes at once is refused rather than stored.
    doc.SetMember("list[4000000000]", "x", false);
    EXPECT_EQ(doc.Count("list"), 1);
}

TEST(JsonDocumentEditTest, AppendToArray) {
    const struct {
        const char* start;
        AnsiText value;
        const char* path;
        bool asJson;
        const char* json;
    } cases[] = {
        {"{\"a\":\"text\"}", "x", "a", false, "{\"a\":[\"x\"]}"},
        {"{\"a\":[1]}", "{\"b\":2}", "a", true, "{\"a\":[1,{\"b\":2}]}"},
        {"{\"a\":[1]}", "", "a", true, "{\"a\":[1]}"},
        {"{\"a\":7}", "", "a", true, "{\"a\":[]}"},
        {"{\"a\":7}", "[oops", "a", true, "{\"a\":7}"},
        {"{}", "x", "new", false, "{\"new\":[\"x\"]}"},
        {"{}", "x", "no.such", false, "{}"},
        {"{\"a\":1}", "x", "", false, "[\"x\"]"},
        {"[1]", "2", "", true, "[1,2]"},
        {"{\"a\":{\"b\":null}}", "1", "a.b", true, "{\"a\":{\"b\":[1]}}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Parsed(c.start);
        doc.AppendToArray(c.value, c.path, c.asJson);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.start << " " << c.path;
    }
    JsonDocument doc = Parsed("{\"a\":\"text\"}");
    doc.AppendToArray("x", "a", false);
    EXPECT_EQ(doc.Count("a"), 1);
}

TEST(JsonDocumentEditTest, RemoveElementSplicesTheRootArray) {
    const struct {
        const char* start;
        std::int32_t index;
        const char* json;
    } cases[] = {
        {"[\"a\",\"b\",\"c\"]", 0, "[\"b\",\"c\"]"},
        {"[\"a\",\"b\",\"c\"]", 2, "[\"a\",\"b\"]"},
        {"[\"a\",\"b\",\"c\"]", 3, "[\"a\",\"b\",\"c\"]"},
        {"[\"a\",\"b\",\"c\"]", -1, "[\"a\",\"b\"]"},
        {"[\"a\",\"b\",\"c\"]", -9, "[\"b\",\"c\"]"},
        {"[]", 0, "[]"},
        {"{\"0\":1}", 0, "{\"0\":1}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Parsed(c.start);
        doc.RemoveElement(c.index);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.start << " " << c.index;
    }
}

TEST(JsonDocumentEditTest, SetElementOfTheRoot) {
    const struct {
        const char* start;
        std::int32_t index;
        AnsiText value;
        bool asJson;
        const char* json;
    } cases[] = {
        {"[1,2]", 1, "x", false, "[1,\"x\"]"},
        {"[1,2]", 3, "9", true, "[1,2,null,9]"},
        {"[1,2]", 0, "{bad", true, "[1,2]"},
        {"[1,2]", 0, "", true, "[1,2]"},
        {"{\"a\":1}", 0, "z", false, "{\"a\":1,\"0\":\"z\"}"},
        {"null", 0, "z", false, "null"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        doc.Parse(c.start);
        doc.SetElement(c.index, c.value, c.asJson);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.start << " " << c.index;
    }
}

TEST(JsonDocumentEditTest, DeleteMember) {
    const struct {
        const char* path;
        const char* json;
    } cases[] = {
        {"a", "{\"b\":[1,2,3]}"},
        {"b[1]", "{\"a\":1,\"b\":[1,null,3]}"},
        {"b.length", "{\"a\":1,\"b\":[1,2,3]}"},
        {"missing", "{\"a\":1,\"b\":[1,2,3]}"},
        {"missing.x", "{\"a\":1,\"b\":[1,2,3]}"},
        {"a;b", "{\"a\":1,\"b\":[1,2,3]}"},
    };
    for (const auto& c : cases) {
        JsonDocument doc = Parsed("{\"a\":1,\"b\":[1,2,3]}");
        doc.DeleteMember(c.path);
        EXPECT_EQ(doc.ToJsonText(), c.json) << c.path;
    }
    JsonDocument doc = Parsed("{\"b\":[1,2,3]}");
    doc.DeleteMember("b[1]");
    EXPECT_EQ(doc.Count("b"), 2);
    Names names;
    doc.MemberNames(names, "b");
    EXPECT_EQ(names, (Names{"0", "2"}));
}

TEST(JsonDocumentEditTest, ResetSetRootAndClear) {
    JsonDocument doc = Parsed("{\"a\":1}");
    doc.Reset(JsonKind::Array);
    EXPECT_EQ(doc.Count(""), 0);
    EXPECT_EQ(doc.KindOf(""), JsonKind::Array);
    doc.Reset(JsonKind::Number);
    doc.Reset(static_cast<JsonKind>(3));
    EXPECT_EQ(doc.ToJsonText(), "[]");
    doc.Reset(JsonKind::Null);
    EXPECT_EQ(doc.ToJsonText(), "{}");
    doc.SetRoot("[1]", true);
    EXPECT_EQ(doc.ToJsonText(), "[1]");
    doc.SetRoot("[1", true);
    EXPECT_EQ(doc.ToJsonText(), "[1]");
    doc.SetRoot("[1]", false);
    EXPECT_EQ(doc.ToJsonText(), "\"[1]\"");
    doc.Clear();
    EXPECT_EQ(doc.ToJsonText(), "{}");
}

TEST(JsonDocumentEditTest, HasMember) {
    const JsonDocument doc = Parsed("{\"n\":null,\"z\":0,\"e\":\"\",\"f\":false,\"o\":{}}");
    const struct {
        const char* path;
        bool has;
    } cases[] = {
        {"n", false},       {"z", true},      {"e", true},    {"f", true},
        {"o", true},        {"m", false},     {"m.x", false}, {"n.x", false},
        {"e.length", true}, {"['z']", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.HasMember(c.path), c.has) << c.path;
    }
}

TEST(JsonDocumentEditTest, MemberNames) {
    const JsonDocument doc = Parsed(Ansi(
        R"({"a":1,"b":{"x,y":1,"mytoJSONString,z":2,"parseJSON":3,"":4},"c":[7,8],"e":{},
            "中":5,"n":null,"s":"str"})"));
    const struct {
        const char* path;
        Names names;
    } cases[] = {
        {"", {"a", "b", "c", "e", Ansi("中"), "n", "s"}},
        {"b", {"x,y", "mytoJSONString,z", "parseJSON", ""}},
        {"c", {"0", "1"}},
        {"e", {}},
        {"n", {}},
        {"s", {}},
        {"missing", {}},
        {"missing.x", {}},
        {"b[", {}},
    };
    for (const auto& c : cases) {
        Names names{"stale", "entries"};
        EXPECT_EQ(doc.MemberNames(names, c.path), static_cast<std::int32_t>(c.names.size()))
            << c.path;
        EXPECT_EQ(names, c.names) << c.path;
    }
}

TEST(JsonDocumentMemberDocumentTest, MemberAndElementDocumentsAreIndependentCopies) {
    JsonDocument doc = Parsed("{\"obj\":{\"a\":[1,2]},\"list\":[\"p\",{\"k\":3}],\"s\":\"x\"}");
    JsonDocument member = doc.GetMemberDocument("obj");
    EXPECT_EQ(member.ToJsonText(), "{\"a\":[1,2]}");
    member.SetMember("b", "new", false);
    EXPECT_FALSE(doc.HasMember("obj.b"));

    EXPECT_EQ(doc.GetMemberDocument("['list'][1]").GetNumber("k"), 3);
    EXPECT_EQ(doc.GetMemberDocument("s").ToJsonText(), "\"x\"");
    const JsonDocument missing = doc.GetMemberDocument("nothing");
    EXPECT_EQ(missing.ToJsonText(), "null");
    EXPECT_EQ(missing.Count(""), -2);

    EXPECT_EQ(doc.GetElementDocument(1, "list").ToJsonText(), "{\"k\":3}");
    EXPECT_EQ(doc.GetElementDocument(5, "list").ToJsonText(), "null");
    EXPECT_EQ(Parsed("[[1],[2]]").GetElementDocument(1, "").ToJsonText(), "[2]");
}

TEST(JsonDocumentMemberDocumentTest, GetElementText) {
    const JsonDocument doc = Parsed("{\"list\":[\"p\",3,{\"k\":true}],\"o\":{\"0\":\"zero\"}}");
    const struct {
        std::int32_t index;
        const char* path;
        bool asJson;
        AnsiText text;
    } cases[] = {
        {0, "list", false, "p"},    {0, "list", true, "\"p\""},        {1, "list", false, ""},
        {1, "list", true, "3"},     {2, "list", true, "{\"k\":true}"}, {3, "list", false, ""},
        {-1, "list", false, ""},    {0, "o", false, "zero"},           {0, "", false, ""},
        {0, "missing.x", true, ""}, {0, "['list']", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.GetElementText(c.index, c.path, c.asJson), c.text)
            << c.index << " " << c.path;
    }
}

}  // namespace
}  // namespace quillorn
