// How a run reads the services' replies, for replies the fake service never gives: a small server
// on 127.0.0.1 answers each recognition request with one fixed body.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

struct ReplyCase {
    const char* name;
    bool baidu;            // the Baidu button, else the PaddleHub one
    const char* reply;     // UTF-8 body, HTTP 200
    const char* expected;  // the result box afterwards
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyReadingTest : public RecognitionWindowTest,
                         public ::testing::WithParamInterface<ReplyCase> {
protected:
    void SetUp() override {
        RecognitionWindowTest::SetUp();
        const auto answer = [](const httplib::Request&, httplib::Response& response) {
            response.set_content(GetParam().reply, "application/json;charset=utf-8");
        };
        m_server.Post(kGeneralPath, answer);
        m_server.Post(kPaddlePath, answer);
        m_server.Get("/ready", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.is_running(); }, 5000));
        // One answered request: the server's own threads are all up before the window counts
        // the threads of the process.
        httplib::Client client("127.0.0.1", m_port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(client.Get("/ready")); }, 5000));
    }
    void TearDown() override {
        RecognitionWindowTest::TearDown();
        m_server.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST_P(ReplyReadingTest, ResultBoxShowsWhatTheReplyHolds) {
    WriteSettings(kApiKey, kSecretKey, kStoredToken, "http://127.0.0.1:" + std::to_string(m_port));
    ShowWindow();
    // Small enough for the server's limit on form bodies.
    SelectPattern(16, 16);
    window().resultBox()->setPlainText(QStringLiteral("old text"));
    Run(GetParam().baidu ? window().baiduButton() : window().paddleButton());
    EXPECT_EQ(ResultText(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReadingTest,
    ::testing::Values(
        // A line without a text contributes only its line break.
        ReplyCase{"BaiduLineMembers", true,
                  R"({"words_result":[{"words":"x"},{"location":{}},{"words":"乙"}]})",
                  "x\n\n乙\n"},
        ReplyCase{"BaiduMessageWithoutCode", true, R"({"error_msg":"bad request"})",
                  "识别失败：bad request"},
        ReplyCase{"BaiduCodeWithoutMessage", true, R"({"error_code":17})",
                  "识别失败：服务未返回识别结果（错误码 17）"},
        ReplyCase{"BaiduLinesNotAList", true, R"({"words_result":"x"})",
                  "识别失败：服务未返回识别结果"},
        ReplyCase{"BaiduJsonNull", true, "null",
                  "失败，请重试。\n服务器的回复无法读取（the reply is not JSON）"},
        ReplyCase{"PaddleEmptyObject", false, "{}", "识别失败：服务未返回识别结果"},
        ReplyCase{"PaddleMessageOnly", false, R"({"msg":"busy","status":"-1"})", "识别失败：busy"},
        ReplyCase{"PaddleEmptyData", false, R"({"msg":"","result":[{"data":[]}]})", "未识别到文字"},
        ReplyCase{"PaddleLineMembers", false,
                  R"({"result":[{"data":[{"text":"甲"},{"text":7},{"box":[]}]}]})", "甲\n7\n\n"},
        // Only the first image's lines count.
        ReplyCase{"PaddleFirstImageOnly", false,
                  R"({"result":[{"data":[{"text":"甲"},{"text":"乙"}]},{"data":[{"text":"丙"}]}]})",
                  "甲\n乙\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn::test
