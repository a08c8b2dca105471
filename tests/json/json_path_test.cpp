#include "json/detail/json_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillorn {
namespace {

std::vector<std::string> Keys(std::string_view path, PathJoin join) {
    std::vector<std::string> keys;
    if (const auto steps = ParseJsonPath(path, join)) {
        for (const JsonPathStep& step : *steps) {
            keys.push_back(step.key);
        }
    } else {
        keys.push_back("<failure>");
    }
    return keys;
}

using K = std::vector<std::string>;

TEST(JsonPathTest, AccessorsGiveTheirPropertyNames) {
    const struct {
        const char* path;
        PathJoin join;
        K keys;
    } cases[] = {
        {"a", PathJoin::Dotted, {"a"}},
        {"a.b.c", PathJoin::Dotted, {"a", "b", "c"}},
        {"result[0].data", PathJoin::Dotted, {"result", "0", "data"}},
        {"['access_token']", PathJoin::BracketAware, {"access_token"}},
        {"['words_result'][12].words", PathJoin::BracketAware, {"words_result", "12", "words"}},
        {"[\"k\"]", PathJoin::BracketAware, {"k"}},
        {"[0]", PathJoin::BracketAware, {"0"}},
        {"a", PathJoin::BracketAware, {"a"}},
        {"", PathJoin::DottedOrRoot, {}},
        {"", PathJoin::BracketAwareOrRoot, {}},
        {"[1]", PathJoin::BracketAwareOrRoot, {"1"}},
        {"$_x9", PathJoin::Dotted, {"$_x9"}},
        {" a [ 'b' ] . c ", PathJoin::Dotted, {"a", "b", "c"}},
        {"a[1.0]", PathJoin::Dotted, {"a", "1"}},
        {"a[1.5]", PathJoin::Dotted, {"a", "1.5"}},
        {"a[1e21]", PathJoin::Dotted, {"a", "1e+21"}},
        {"a[-0]", PathJoin::Dotted, {"a", "0"}},
        {"a[-1]", PathJoin::Dotted, {"a", "-1"}},
        {"a[0x1F]", PathJoin::Dotted, {"a", "31"}},
        {"a[.5]", PathJoin::Dotted, {"a", "0.5"}},
        {"a['it\\'s']", PathJoin::Dotted, {"a", "it's"}},
        {"a[\"say \\\"hi\\\"\"]", PathJoin::Dotted, {"a", "say \"hi\""}},
        {"a['\\\\']", PathJoin::Dotted, {"a", "\\"}},
        {"a['\\b\\f\\n\\r\\t\\v']", PathJoin::Dotted, {"a", "\b\f\n\r\t\v"}},
        {"a['\\x41\\u0042\\q']", PathJoin::Dotted, {"a", "ABq"}},
        {"a['\\u4e2d']", PathJoin::Dotted, {"a", "中"}},
        {"a['\\ud83d\\ude00']", PathJoin::Dotted, {"a", "\xF0\x9F\x98\x80"}},
        {"a['\\ud83d']", PathJoin::Dotted, {"a", "\xED\xA0\xBD"}},
        {"a['line\\\ncontinued']", PathJoin::Dotted, {"a", "linecontinued"}},
        {"a['']", PathJoin::Dotted, {"a", ""}},
        {"\\u0061", PathJoin::Dotted, {"a"}},
        {"中文.名", PathJoin::Dotted, {"中文", "名"}},
        {"if.class", PathJoin::Dotted, {"if", "class"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keys(c.path, c.join), c.keys) << c.path;
    }
}

TEST(JsonPathTest, AnythingButMemberAccessIsRefused) {
    const struct {
        const char* path;
        PathJoin join;
    } cases[] = {
        {"", PathJoin::Dotted},
        {"", PathJoin::BracketAware},
        {"[0]", PathJoin::Dotted},
        {"['a']", PathJoin::DottedOrRoot},
        {" [0]", PathJoin::BracketAware},
        {"a.", PathJoin::Dotted},
        {"a..b", PathJoin::Dotted},
        {"1a", PathJoin::Dotted},
        {"a[", PathJoin::Dotted},
        {"a]", PathJoin::Dotted},
        {"a[0", PathJoin::Dotted},
        {"a[0]]", PathJoin::Dotted},
        {"a[[0]]", PathJoin::Dotted},
        {"a['x", PathJoin::Dotted},
        {"a['x]", PathJoin::Dotted},
        {"a['x\"]", PathJoin::Dotted},
        {"a[\"x']", PathJoin::Dotted},
        {"a['x'", PathJoin::Dotted},
        {"a[b]", PathJoin::Dotted},
        {"a[]", PathJoin::Dotted},
        {"a[01]", PathJoin::Dotted},
        {"a[1x]", PathJoin::Dotted},
        {"a[0x]", PathJoin::Dotted},
        {"a[1e]", PathJoin::Dotted},
        {"a[1+1]", PathJoin::Dotted},
        {"a['\\1']", PathJoin::Dotted},
        {"a['\\08']", PathJoin::Dotted},
        {"a['\\x4']", PathJoin::Dotted},
        {"a['\\u12']", PathJoin::Dotted},
        {"a['\\", PathJoin::Dotted},
        {"a['raw\nline']", PathJoin::Dotted},
        {"a b", PathJoin::Dotted},
        {"a()", PathJoin::Dotted},
        {"a;b", PathJoin::Dotted},
        {"a=1", PathJoin::Dotted},
        {"a,b", PathJoin::Dotted},
        {"a//x", PathJoin::Dotted},
        {"\\u0031", PathJoin::Dotted},
        {"\\x61", PathJoin::Dotted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keys(c.path, c.join), K{"<failure>"}) << c.path;
    }
}

TEST(JsonPathTest, OnlyCanonicalNamesAreArrayIndices) {
    const struct {
        const char* key;
        std::optional<std::uint32_t> index;
    } cases[] = {
        {"0", 0u},           {"7", 7u},  {"4294967294", 4294967294u},
        {"4294967295", {}},  {"01", {}}, {"-1", {}},
        {"1.5", {}},         {"", {}},   {"length", {}},
        {"99999999999", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakePathStep(c.key).index, c.index) << c.key;
    }
}

}  // namespace
}  // namespace quillorn
