// What the three recognition buttons check on the GUI thread before a run starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecognitionCommandsTest : public RecognitionWindowTest {};

TEST_F(RecognitionCommandsTest, EveryButtonAsksForACaptureFirst) {
    StartFake();
    WriteSettings();
    ShowWindow();
    for (QPushButton* button :
         {window().baiduButton(), window().paddleButton(), window().localButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        window().resultBox()->setPlainText(QStringLiteral("old text"));
        Click(button);
        EXPECT_EQ(ResultText(), QStringLiteral("请先截图"));
        EXPECT_TRUE(ButtonsEnabled());
    }
    // An empty selection (a click without a drag) leaves no image either.
    Select(std::make_shared<const ByteBuffer>());
    Click(window().paddleButton());
    EXPECT_EQ(ResultText(), QStringLiteral("请先截图"));
    EXPECT_THAT(fake().Requests(), IsEmpty());
}

struct KeyCase {
    const char* name;
    const char* secretKey;
    const char* apiKey;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingKeyTest : public RecognitionWindowTest,
                       public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MissingKeyTest, BaiduAsksForBothKeysWhilePaddleNeedsNone) {
    StartFake();
    WriteSettings();
    ShowWindow();
    window().secretKeyEdit()->setText(QString::fromUtf8(GetParam().secretKey));
    window().apiKeyEdit()->setText(QString::fromUtf8(GetParam().apiKey));
    // Without an image the image is asked for first, whatever the keys.
    Click(window().baiduButton());
    EXPECT_EQ(ResultText(), QStringLiteral("请先截图"));

    SelectPattern();
    Click(window().baiduButton());
    EXPECT_EQ(ResultText(), QStringLiteral("请输入 Secret Key 和 API Key"));
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_THAT(fake().Requests(), IsEmpty());

    Run(window().paddleButton());
    EXPECT_THAT(ResultLines(),
                ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    EXPECT_THAT(RequestPaths(fake().Requests()), ElementsAre(kPaddlePath));
}

INSTANTIATE_TEST_SUITE_P(Keys, MissingKeyTest,
                         ::testing::Values(KeyCase{"NoSecretKey", "", "api"},
                                           KeyCase{"NoApiKey", "secret", ""},
                                           KeyCase{"NoKeys", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn::test
