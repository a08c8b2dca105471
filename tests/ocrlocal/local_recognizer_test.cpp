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

#include "engine_checks.h"
#include "support/rendered_text.h"

namespace quillorn {
namespace {

const LocalRecognizerOptions kTesseract{.engine = LocalEngineKind::Tesseract};

LocalRecognizerOptions TesseractIn(const QString& folder, std::string languages = {}) {
    return {.engine = LocalEngineKind::Tesseract,
            .languages = std::move(languages),
            .tessdataDirectory = folder.toStdString()};
}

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
    LocalRecognizer recognizer(kTesseract);
    const LocalRecognition result = recognizer.Recognize(bytes);
    EXPECT_EQ(result.status, LocalRecognitionStatus::Ok);
    EXPECT_EQ(result.lines, Utf8Lines(param.lines));
    ASSERT_EQ(result.boxes.size(), result.lines.size());
    for (std::size_t i = 0; i < result.boxes.size(); ++i) {
        const LocalLineBox& box = result.boxes[i];
        EXPECT_GE(box.x, 0);
        EXPECT_LE(box.x + box.width, image.width());
        EXPECT_LE(box.y + box.height, image.height());
        if (i > 0) {
            EXPECT_GT(box.y, result.boxes[i - 1].y) << "lines out of order";
        }
    }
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
    LocalRecognizer recognizer(kTesseract);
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
    LocalRecognizer recognizer(kTesseract);
    test::ExpectUndecodableBytesUnreadable(recognizer);
}

TEST(LocalRecognizerTest, ModelsMissingWhenEitherModelIsAbsent) {
    QTemporaryDir empty;
    QTemporaryDir onlyEnglish;
    std::filesystem::copy_file(
        DefaultTessdataDirectory() / "eng.traineddata",
        std::filesystem::path(onlyEnglish.path().toStdString()) / "eng.traineddata");
    const std::vector<std::uint8_t> bmp =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}));
    for (const QString& folder :
         {empty.path(), onlyEnglish.path(), empty.path() + "/does-not-exist"}) {
        LocalRecognizer recognizer(TesseractIn(folder));
        EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing);
        const LocalRecognition result = recognizer.Recognize(bmp);
        EXPECT_EQ(result.status, LocalRecognitionStatus::ModelsMissing) << folder.toStdString();
        EXPECT_TRUE(result.lines.empty());
    }
}

// The language list names files in the model folder: a list that leaves the folder, or names a
// model that is not there, is refused before Tesseract sees it.
TEST(LocalRecognizerTest, LanguagesMustNameModelsOfTheFolder) {
    const QString debian = QString::fromStdString(DefaultTessdataDirectory().string());
    EXPECT_EQ(LocalRecognizer(TesseractIn(debian, "eng")).Start(), LocalRecognitionStatus::Ok);
    for (const char* languages : {"../5/tessdata/eng", "eng+", "+eng", "eng++chi_sim", "xyz",
                                  "eng+xyz", "eng chi_sim", "/usr/share/tesseract-ocr/5/eng"}) {
        LocalRecognizer recognizer(TesseractIn(debian, languages));
        EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing) << languages;
    }
}

TEST(LocalRecognizerTest, OtherLanguagesReadWithTesseract) {
    const std::vector<std::uint8_t> bmp =
        EncodeSelectionBmp(RenderText({"Settings saved"}, {"DejaVu Sans", 18, false}));
    LocalRecognizer recognizer({.languages = "eng"});
    EXPECT_EQ(recognizer.engine(), LocalEngineKind::Tesseract);
    EXPECT_EQ(recognizer.Recognize(bmp).lines, std::vector<std::string>{"Settings saved"});
}

TEST(LocalRecognizerTest, ModelFolderComesFromTessdataPrefix) {
    QTemporaryDir empty;
    ASSERT_EQ(setenv("TESSDATA_PREFIX", empty.path().toLocal8Bit().constData(), 1), 0);
    EXPECT_EQ(DefaultTessdataDirectory(), std::filesystem::path(empty.path().toStdString()));
    LocalRecognizer recognizer(kTesseract);
    EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing);
    ASSERT_EQ(setenv("TESSDATA_PREFIX", "", 1), 0);
    EXPECT_EQ(DefaultTessdataDirectory(),
              std::filesystem::path("/usr/share/tesseract-ocr/5/tessdata"));
}

// Tesseract's engine is not reentrant: two workers sharing one recognizer must each get their
// own image's text.
TEST(LocalRecognizerTest, ConcurrentCallsAreSerialised) {
    LocalRecognizer recognizer(kTesseract);
    test::ExpectConcurrentCallsSerialised(recognizer);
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
