#include <gtest/gtest.h>

#include <string>

#include "codec/text_codec.h"
#include "json/json_document.h"

namespace quillorn {
namespace {

AnsiText Ansi(std::string_view utf8) {
    return Utf8ToAnsi(utf8);
}

// The recognition workers' loop: lines 1..Count, each read through its own path, joined by CR LF.
AnsiText ReadLines(const JsonDocument& doc, const std::string& arrayPath,
                   const std::string& linePrefix, const std::string& lineMember) {
    AnsiText text;
    const std::int32_t count = doc.Count(arrayPath);
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i > 1) {
            text += "\r\n";
        }
        text += doc.GetText(linePrefix + std::to_string(i - 1) + lineMember, false);
    }
    return text;
}

AnsiText BaiduLines(const JsonDocument& doc) {
    return ReadLines(doc, "['words_result']", "['words_result'][", "].words");
}

AnsiText PaddleLines(const JsonDocument& doc) {
    return ReadLines(doc, "result[0].data", "result[0].data[", "].text");
}

constexpr const char* kBaiduToken =
    R"({"refresh_token":"25.1b6d2f0a8e1c4c33d0e0b2a3f5e6d7c8.315360000.1798765432.282335-8574074",)"
    R"("expires_in":2592000,"session_key":"9mzdDZXu3dENdFZQurfg0Vz8slgSgvvOAUebNFzyzcpQ5EnbxbF+hf)"
    R"(G9ZRbWg7Gf2RIXpnGNEkJ6i9AmDx4XRVtfOz2nbfw==","access_token":)"
    R"("24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074",)"
    R"("scope":"public brain_all_scope vis-ocr_ocr wise_adapt","session_secret":)"
    R"("3e8bb8dd8dc4fb2bc3ce6ee9b8f26bd2"})";

// A general recognition reply as the service sends it: log_id beyond 2^53, a location per line.
constexpr const char* kBaiduGeneralRaw = R"({"words_result":[
  {"location":{"top":12,"left":8,"width":240,"height":30},"words":"百度文字识别"},
  {"location":{"top":50,"left":8,"width":180,"height":28},"words":"第二行 Line 2: 100%"},
  {"location":{"top":90,"left":8,"width":60,"height":28},"words":"“引号”，逗号。"}],
  "words_result_num":3,"log_id":1748374234870919937})";

constexpr const char* kBaiduGeneralEscaped =
    R"({"words_result":[{"location":{"top":12,"left":8,"width":240,"height":30},)"
    R"("words":"\u767e\u5ea6\u6587\u5b57\u8bc6\u522b"},{"location":{"top":50,"left":8,)"
    R"("width":180,"height":28},"words":"\u7b2c\u4e8c\u884c Line 2: 100%"},)"
    R"({"location":{"top":90,"left":8,"width":60,"height":28},)"
    R"("words":"\u201c\u5f15\u53f7\u201d\uff0c\u9017\u53f7\u3002"}],)"
    R"("words_result_num":3,"log_id":1748374234870919937})";

constexpr const char* kExpectedLines = "百度文字识别\r\n第二行 Line 2: 100%\r\n“引号”，逗号。";

// PaddleHub's demonstration service answers from Python with every non-ASCII character escaped.
constexpr const char* kPaddleReply =
    R"({"msg":"","result":[{"data":[{"confidence":0.9975484609603882,"text":)"
    R"("\u98de\u6868\u8bc6\u522b","text_box_position":[[12,10],[156,10],[156,38],[12,38]]},)"
    R"({"confidence":0.9412360191345215,"text":"PaddleOCR \u7b2c\u4e8c\u884c",)"
    R"("text_box_position":[[12,50],[220,50],[220,78],[12,78]]}],"save_path":""}],)"
    R"("status":"000"})";

TEST(ServiceReplyTest, BaiduTokenReply) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(kBaiduToken));
    EXPECT_EQ(doc.GetText("['access_token']", false),
              "24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074");
    EXPECT_EQ(doc.GetText("expires_in", false), "2592000");
}

TEST(ServiceReplyTest, BaiduTokenErrorReplyGivesNoToken) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"error":"invalid_client","error_description":"unknown client id"})"));
    EXPECT_EQ(doc.GetText("['access_token']", false), "");
}

TEST(ServiceReplyTest, BaiduGeneralReplyRawAndEscaped) {
    // The client turns the UTF-8 reply into code page 936 before the worker parses it.
    for (const char* reply : {kBaiduGeneralRaw, kBaiduGeneralEscaped}) {
        JsonDocument doc;
        ASSERT_TRUE(doc.Parse(Ansi(reply))) << reply;
        EXPECT_EQ(doc.Count("['words_result']"), 3);
        EXPECT_EQ(doc.GetText("['words_result'][0].words", false), Ansi("百度文字识别"));
        EXPECT_EQ(BaiduLines(doc), Ansi(kExpectedLines));
        EXPECT_EQ(doc.GetText("log_id", false), "1748374234870919936");
        EXPECT_EQ(doc.GetText("log_id", true), "1748374234870920000");
        EXPECT_EQ(doc.GetText("['words_result'][3].words", false), "");
    }
}

TEST(ServiceReplyTest, BaiduErrorReplyHasNoLines) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"error_code":110,"error_msg":"Access token invalid or no longer )"
                          R"(valid","log_id":9007199254740993})"));
    EXPECT_EQ(doc.Count("['words_result']"), -2);
    EXPECT_EQ(BaiduLines(doc), "");
    EXPECT_EQ(doc.ToJsonText(), R"({"error_code":110,"error_msg":"Access token invalid or no )"
                                R"(longer valid","log_id":9007199254740992})");
}

// Replies read as the UTF-8 they came in keep every character; malformed bytes and a lone
// surrogate escape become U+FFFD instead of failing the parse or the line.
TEST(ServiceReplyTest, Utf8ReplyKeepsWhatCodePage936Lacks) {
    struct Case {
        std::string reply;
        std::string words;
    };
    const Case cases[] = {
        {R"({"words_result":[{"words":"한국어 😀 ő 中文"}]})", "한국어 😀 ő 中文"},
        {R"({"words_result":[{"words":"\uD55C\uD83D\uDE00"}]})", "한😀"},
        {"{\"words_result\":[{\"words\":\"a\xFF\xC3"
         "b\"}]}",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {R"({"words_result":[{"words":"x\uD800y"}]})", "x\xEF\xBF\xBDy"},
        {R"({"words_result":[{"words":null}]})", ""},
    };
    for (const Case& c : cases) {
        JsonDocument doc;
        ASSERT_TRUE(doc.ParseUtf8(c.reply)) << c.reply;
        EXPECT_EQ(doc.GetUtf8Text("['words_result'][0].words"), c.words) << c.reply;
    }
}

TEST(ServiceReplyTest, PaddleReply) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(kPaddleReply));
    EXPECT_EQ(doc.Count("result[0].data"), 2);
    EXPECT_EQ(doc.GetText("result[0].data[1].text", false), Ansi("PaddleOCR 第二行"));
    EXPECT_EQ(PaddleLines(doc), Ansi("飞桨识别\r\nPaddleOCR 第二行"));
}

TEST(ServiceReplyTest, PaddleReplyWithoutResultHasNoLines) {
    for (const char* reply : {R"({"msg":"busy","status":"101"})", R"({"result":[]})",
                              R"({"result":null})", "<html>502 Bad Gateway</html>", ""}) {
        JsonDocument doc;
        doc.Parse(reply);
        EXPECT_LE(doc.Count("result[0].data"), 0) << reply;
        EXPECT_EQ(PaddleLines(doc), "") << reply;
    }
}

}  // namespace
}  // namespace quillorn
