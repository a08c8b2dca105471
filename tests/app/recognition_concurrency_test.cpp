// A run waits on its own thread: the window stays usable, and a new capture neither disturbs the
// run nor is sent by it unless the run had not read the image yet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;

class RecognitionConcurrencyTest : public RecognitionWindowTest {
protected:
    // Waits until the fake service has received `count` requests.
    bool WaitForRequests(std::size_t count, int timeoutMs = 20000) {
        return QTest::qWaitFor([&] { return fake().Requests().size() >= count; }, timeoutMs);
    }
    std::string CurrentImageBytes() {
        return std::string(state().currentImage()->begin(), state().currentImage()->end());
    }
};

TEST_F(RecognitionConcurrencyTest, ButtonsWaitForASlowReplyWhileCaptureAndSaveStillWork) {
    StartFake({"--mode", "slow", "--delay-ms", "2500"});
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    SelectPattern();
    Click(window().paddleButton());
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_EQ(ResultText(), QStringLiteral("开始识别……"));

    // Clicks on the disabled buttons start nothing.
    Click(window().baiduButton());
    Click(window().paddleButton());
    Click(window().localButton());

    window().apiKeyEdit()->setText(QStringLiteral("changed-api"));
    Click(window().saveButton());
    EXPECT_NE(ReadBytes(iniPath()).find("AK=changed-api"), std::string::npos);

    const std::string before = CurrentImageBytes();
    CaptureRegion(QPoint(5, 5), QPoint(45, 35));
    EXPECT_NE(CurrentImageBytes(), before);
    EXPECT_TRUE(ButtonsDisabled()) << "the capture ended the run";

    ASSERT_TRUE(WaitForIdle());
    EXPECT_THAT(ResultLines(),
                ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kPaddlePath));
}

// The PaddleHub run reads the image at once: a capture while it waits changes nothing it sends.
TEST_F(RecognitionConcurrencyTest, PaddleRunSendsTheImageOfItsClick) {
    StartFake({"--mode", "slow", "--delay-ms", "1500"});
    WriteSettings();
    ShowWindow();
    SelectPattern(50, 20, 1);
    const std::string clicked = CurrentImageBytes();
    Click(window().paddleButton());
    ASSERT_TRUE(WaitForRequests(1));
    CaptureRegion(QPoint(10, 10), QPoint(70, 40));
    ASSERT_NE(CurrentImageBytes(), clicked);
    ASSERT_TRUE(WaitForIdle());

    const auto requests = fake().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(UploadedImage(requests[0]) == clicked);
    EXPECT_EQ(ResultLines().size(), 3);
}

// The Baidu run reads the image after its token step: a capture during the token request is the
// one sent.
TEST_F(RecognitionConcurrencyTest, BaiduRunSendsTheImageCurrentAfterItsTokenStep) {
    StartFake({"--mode", "slow", "--delay-ms", "2500"});
    WriteSettings();
    ShowWindow();
    SelectPattern(50, 20, 2);
    const std::string clicked = CurrentImageBytes();
    Click(window().baiduButton());
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_EQ(fake().Requests()[0].path, kTokenPath);
    CaptureRegion(QPoint(10, 10), QPoint(70, 40));
    const std::string captured = CurrentImageBytes();
    ASSERT_NE(captured, clicked);
    ASSERT_TRUE(WaitForIdle());

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kTokenPath, kGeneralPath));
    EXPECT_TRUE(UploadedImage(requests[1]) == captured);
    EXPECT_EQ(ResultLines().size(), 3);
}

// Once the window has closed, a late reply is shown nowhere and the run ends quietly.
TEST_F(RecognitionConcurrencyTest, ClosedWindowShowsNoLateResult) {
    StartFake({"--mode", "slow", "--delay-ms", "1000"});
    WriteSettings();
    ShowWindow();
    SelectPattern();
    Click(window().paddleButton());
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(window().close());
    // Nothing to wait for but time: the reply comes after a second, and the GUI thread keeps
    // handling events until well after it.
    QTest::qWait(2500);
    EXPECT_EQ(ResultText(), QStringLiteral("开始识别……"));
    EXPECT_TRUE(ButtonsDisabled());
}

}  // namespace
}  // namespace quillorn::test
