#include "ocrlocal/local_recognizer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/rendered_text.h"

namespace quillorn {
namespace {

using testing::EncodeImage;
using testing::EncodeSelectionBmp;
using testing::RenderText;
using testing::TextStyle;

std::vector<std::string> Utf8Lines(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

struct TextCase {
    const char* name;
    QStringList lines;
    TextStyle style;
    const char* format;  // "SEL" is the BMP of a screen selection
};

void PrintTo(const TextCase& textCase, std::ostream* os) {
    *os << textCase.name;
}

class RecognizeTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RecognizeTextTest, GivesTheLinesInReadingOrder) {
    const TextCase& param = GetParam();
    const QImage image = RenderText(param.lines, param.style);
    const std::vector<std::uint8_t> bytes = std::string(param.format) == "SEL"
                                                ? EncodeSelectionBmp(image)
                                                : EncodeImage(image, param.format);
    LocalRecognizer recognizer;
    const LocalRecognition result = recognizer.Recognize(bytes);
    EXPECT_EQ(result.status, LocalRecognitionStatus::Ok);
    EXPECT_EQ(result.lines, Utf8Lines(param.lines));
}

INSTANTIATE_TEST_SUITE_P(
    Images, RecognizeTextTest,
    ::testing::Values(TextCase{"ChineseSelectionBmp",
                               {"保存配置", "网络连接失败，请重试。"},
                               {"WenQuanYi Micro Hei", 16, false},
                               "SEL"},
                      TextCase{"MixedPng",
                               {"版本 1.0.0 已安装", "Settings saved"},
                               {"Noto Sans CJK SC", 18, false},
                               "PNG"},
                      TextCase{"LightOnDarkBmp24",
                               {"截图后点击识别按钮", "Open the file in a new window"},
                               {"Noto Sans CJK SC", 16, true},
                               "BMP"},
                      TextCase{"SmallTextJpeg",
                               {"用户名或密码错误", "Settings saved"},
                               {"WenQuanYi Micro Hei", 12, false},
                               "JPEG"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(LocalRecognizerTest, BlankImagesHoldNoText) {
    LocalRecognizer recognizer;
    QImage blank(400, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage rule = blank;
    for (int x = 10; x < 390; ++x) {
        rule.setPixel(x, 60, qRgb(0, 0, 0));
    }
    for (const QImage& image : {blank, rule}) {
        const LocalRecognition result = recognizer.Recognize(EncodeSelectionBmp(image));
        EXPECT_EQ(result.status, LocalRecognitionStatus::EmptyPage);
        EXPECT_TRUE(result.lines.empty());
    }
}

TEST(LocalRecognizerTest, UndecodableBytesAreUnreadable) {
    const std::vector<std::uint8_t> png =
        EncodeImage(RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}), "PNG");
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        {'B', 'M', 0, 0},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 40),
    };
    LocalRecognizer recognizer;
    for (const auto& bytes : inputs) {
        const LocalRecognition result = recognizer.Recognize(bytes);
        EXPECT_EQ(result.status, LocalRecognitionStatus::ImageUnreadable) << bytes.size();
        EXPECT_TRUE(result.lines.empty());
    }
}

TEST(LocalRecognizerTest, ModelsMissingWhenEitherModelIsAbsent) {
    QTemporaryDir empty;
    QTemporaryDir onlyEnglish;
    std::filesystem::copy_file(
        DefaultModelDirectory() / "eng.traineddata",
        std::filesystem::path(onlyEnglish.path().toStdString()) / "eng.traineddata");
    const std::vector<std::uint8_t> bmp =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}));
    for (const QString& folder :
         {empty.path(), onlyEnglish.path(), empty.path() + "/does-not-exist"}) {
        LocalRecognizer recognizer(folder.toStdString());
        EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing);
        const LocalRecognition result = recognizer.Recognize(bmp);
        EXPECT_EQ(result.status, LocalRecognitionStatus::ModelsMissing) << folder.toStdString();
        EXPECT_TRUE(result.lines.empty());
    }
}

TEST(LocalRecognizerTest, ModelFolderComesFromTessdataPrefix) {
    QTemporaryDir empty;
    ASSERT_EQ(setenv("TESSDATA_PREFIX", empty.path().toLocal8Bit().constData(), 1), 0);
    EXPECT_EQ(DefaultModelDirectory(), std::filesystem::path(empty.path().toStdString()));
    LocalRecognizer recognizer;
    EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing);
    ASSERT_EQ(setenv("TESSDATA_PREFIX", "", 1), 0);
    EXPECT_EQ(DefaultModelDirectory(),
              std::filesystem::path("/usr/share/tesseract-ocr/5/tessdata"));
}

// Tesseract's engine is not reentrant: two workers sharing one recognizer must each get their
// own image's text.
TEST(LocalRecognizerTest, ConcurrentCallsAreSerialised) {
    LocalRecognizer recognizer;
    const std::vector<std::uint8_t> first =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 18, false}));
    const std::vector<std::uint8_t> second =
        EncodeSelectionBmp(RenderText({"Settings saved"}, {"DejaVu Sans", 18, false}));
    LocalRecognition firstResult;
    LocalRecognition secondResult;
    std::thread worker([&] { firstResult = recognizer.Recognize(first); });
    secondResult = recognizer.Recognize(second);
    worker.join();
    EXPECT_EQ(firstResult.lines, std::vector<std::string>{"保存配置"});
    EXPECT_EQ(secondResult.lines, std::vector<std::string>{"Settings saved"});
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
