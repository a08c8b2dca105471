#include <gtest/gtest.h>

#include <string>

#include "json/json_document.h"

namespace quillorn {
namespace {

// JSON text that a document writes must read back into a document that writes the same text:
// ToJsonText and GetText with asJson hand out text that callers store and parse again.
void ExpectReadsBack(const std::string& json, const std::string& what) {
    JsonDocument again;
    EXPECT_TRUE(again.Parse(json)) << what << ": " << json;
    EXPECT_EQ(again.ToJsonText(), json) << what;
}

// A \u escape of one half of a surrogate pair is valid JSON text (JSON.parse takes it and keeps
// the half as a string of its own); the document keeps such halves and writes them as escapes.
TEST(JsonRoundTripTest, LoneSurrogateEscapesAreRead) {
    const std::string cases[] = {
        "\"\\ud801\"",
        "[\"\\udc00x\"]",
        "{\"a\\ud801\":1}",
        "{\"emoji\":\"\\ud83d\"}",
    };
    for (const std::string& text : cases) {
        JsonDocument doc;
        EXPECT_TRUE(doc.Parse(text)) << text;
        EXPECT_EQ(doc.ToJsonText(), text);
    }
}

TEST(JsonRoundTripTest, WrittenTextReadsBack) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("{\"emoji\":\"\\ud83d\\ude00x\",\"list\":[1,\"\\u4e2d\"]}"));
    ExpectReadsBack(doc.ToJsonText(), "whole document");
    // One half of the pair, taken out by index, is a lone surrogate.
    ExpectReadsBack(doc.GetText("emoji[0]", true), "emoji[0]");

    // A member named through a path escape: the name holds the lone half (found by fuzzing, with
    // code page 936 bytes before the escape).
    JsonDocument edited;
    edited.SetMember("\x8c\x8c\x93r\\ud801", "\xD6\xD0", false);
    ExpectReadsBack(edited.ToJsonText(), "edited document");
}

}  // namespace
}  // namespace quillorn
