// The PaddleHub button end to end: the real window, its worker thread and the fake service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;

struct EncodingCase {
    const char* name;
    bool rawUtf8;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class PaddleEncodingTest : public RecognitionWindowTest,
                           public ::testing::WithParamInterface<EncodingCase> {};

// The demonstration service writes Chinese as \u escapes, a proxy may pass it on as raw UTF-8:
// the user sees the same lines either way.
TEST_P(PaddleEncodingTest, ChineseLinesAreShownAsSent) {
    StartFake(GetParam().rawUtf8 ? std::vector<std::string>{"--paddle-raw-utf8"}
                                 : std::vector<std::string>{});
    ASSERT_TRUE(fake().Configure(R"({"lines":["中文识别，测试。","第二行 line 2"]})"));
    WriteSettings("", "");
    ShowWindow();
    SelectPattern(40, 30, 7);
    Click(window().paddleButton());
    EXPECT_EQ(ResultText(), QStringLiteral("开始识别……"));
    EXPECT_TRUE(ButtonsDisabled());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_THAT(ResultLines(), ElementsAre(QStringLiteral("中文识别，测试。"),
                                           QStringLiteral("第二行 line 2"), ""));

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kPaddlePath));
    const std::optional<std::string> sent = UploadedImage(requests[0]);
    ASSERT_TRUE(sent.has_value()) << requests[0].body.substr(0, 200);
    EXPECT_TRUE(*sent ==
                std::string(state().currentImage()->begin(), state().currentImage()->end()));
}

INSTANTIATE_TEST_SUITE_P(Replies, PaddleEncodingTest,
                         ::testing::Values(EncodingCase{"Escaped", false},
                                           EncodingCase{"RawUtf8", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class PaddleRecognitionTest : public RecognitionWindowTest {};

// The service's own reason for refusing the image is what the user reads.
TEST_F(PaddleRecognitionTest, RefusedImageShowsTheServiceMessage) {
    StartFake();
    WriteSettings();
    ShowWindow();
    const std::string notAPicture = "this is no picture at all";
    Select(std::make_shared<const ByteBuffer>(notAPicture.begin(), notAPicture.end()));
    window().resultBox()->setPlainText(QStringLiteral("old text"));
    Run(window().paddleButton());
    EXPECT_EQ(ResultText(), QStringLiteral("识别失败：The image could not be decoded."));
    EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kPaddlePath));
}

}  // namespace
}  // namespace quillorn::test
