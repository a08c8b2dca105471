// The offline button of a program whose engine plugin is not beside it: this test's program is
// built into a folder of its own, where no plugin is placed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "logging/log.h"
#include "recognition_window.h"
#include "support/captured_log.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class OfflineEngineMissingTest : public RecognitionWindowTest {
protected:
    void SetUp() override {
        RecognitionWindowTest::SetUp();
        SetLogSink(m_log);
    }
    void TearDown() override {
        RecognitionWindowTest::TearDown();
        SetLogSink(nullptr);
    }

    std::shared_ptr<testsupport::CapturedLog> m_log = std::make_shared<testsupport::CapturedLog>();
};

TEST_F(OfflineEngineMissingTest, SaysSoAndTheWindowStaysUsable) {
    StartFake();
    ASSERT_TRUE(fake().Configure(R"({"lines":["still works"]})"));
    WriteSettings("", "");
    ShowWindow();
    SelectPattern();
    // Twice: the failure is remembered, and each run ends with the same text and the buttons back.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Run(window().localButton());
        EXPECT_EQ(ResultText(), QStringLiteral("本地识别不可用：离线识别引擎未能加载"));
        EXPECT_TRUE(ButtonsEnabled());
    }
    EXPECT_THAT(m_log->text(), HasSubstr("quillorn_offline_engine.so not found"));
    // The other engines still run.
    Run(window().paddleButton());
    EXPECT_THAT(ResultLines(), ElementsAre(QStringLiteral("still works"), ""));
}

}  // namespace
}  // namespace quillorn::test
