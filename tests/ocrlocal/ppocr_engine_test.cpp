#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_checks.h"
#include "ocrlocal/detail/ppocr_models.h"
#include "ocrlocal/local_recognizer.h"
#include "screen_crops.h"
#include "support/rendered_text.h"

namespace quillorn {
namespace {

using testing::CropKind;
using testing::EncodeImage;
using testing::EncodeSelectionBmp;
using testing::RenderCrop;
using testing::RenderText;

// The folder that scripts/install-deps.sh installs the models into, as the build was told.
std::filesystem::path ModelFolder() {
    const char* folder = std::getenv("QUILLORN_PPOCR_MODELS");
    return folder != nullptr ? folder : "";
}

LocalRecognizerOptions PpocrIn(std::filesystem::path folder) {
    return {.engine = LocalEngineKind::Ppocr, .ppocrModelDirectories = {std::move(folder)}};
}

class PpocrEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(detail::FindPpocrModels({ModelFolder()}))
            << "no PP-OCR models in '" << ModelFolder().string()
            << "'; scripts/fetch-ppocr-models.sh installs them";
    }
};

std::vector<std::string> Utf8Lines(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

bool IsIdeograph(QChar c) {
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

// The space between a Chinese character and a Latin word or a number is left to taste in
// Chinese text (the model mostly leaves it out), so such spaces are dropped before comparing.
// Spaces between two Chinese words, like those of two buttons, stay.
std::vector<std::string> Comparable(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line);
        QString kept;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == ' ' && i > 0 && i + 1 < text.size() &&
                IsIdeograph(text[i - 1]) != IsIdeograph(text[i + 1])) {
                continue;
            }
            kept += text[i];
        }
        result.push_back(kept.toStdString());
    }
    return result;
}

struct CropCase {
    const char* name;
    CropKind kind;
    testing::CropStyle style;
    int variant;
    const char* format;  // "SEL" is the BMP of a screen selection
};

class RecognizeCropTest : public PpocrEngineTest, public ::testing::WithParamInterface<CropCase> {};

// The kinds of screen text Tesseract reads worst, and the file formats a selection comes in.
TEST_P(RecognizeCropTest, GivesEachRowInReadingOrderWithItsBox) {
    const CropCase& param = GetParam();
    const testing::ScreenCrop crop = RenderCrop(param.kind, param.style, param.variant);
    const std::vector<std::uint8_t> bytes = std::string(param.format) == "SEL"
                                                ? EncodeSelectionBmp(crop.image)
                                                : EncodeImage(crop.image, param.format);
    LocalRecognizer recognizer(PpocrIn(ModelFolder()));
    const LocalRecognition result = recognizer.Recognize(bytes);
    EXPECT_EQ(result.status, LocalRecognitionStatus::Ok);
    EXPECT_EQ(Comparable(result.lines), Comparable(Utf8Lines(crop.lines)));
    ASSERT_EQ(result.boxes.size(), result.lines.size());
    for (std::size_t i = 0; i < result.boxes.size(); ++i) {
        const LocalLineBox& box = result.boxes[i];
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_GT(box.width, 0);
        EXPECT_LE(box.x + box.width, crop.image.width());
        EXPECT_LE(box.y + box.height, crop.image.height());
        EXPECT_GT(box.score, 0.5F);
        EXPECT_LE(box.score, 1.0F);
        if (i > 0) {
            EXPECT_GT(box.y, result.boxes[i - 1].y) << "rows out of order";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crops, RecognizeCropTest,
    ::testing::Values(
        CropCase{
            "ButtonsSelectionBmp", CropKind::Buttons, {"Noto Sans CJK SC", 14, false}, 0, "SEL"},
        CropCase{"TabsDarkPng", CropKind::Tabs, {"WenQuanYi Micro Hei", 13, true}, 0, "PNG"},
        CropCase{"ChatJpeg", CropKind::Chat, {"Noto Sans CJK SC", 16, false}, 0, "JPEG"},
        CropCase{
            "DialogSelectionBmp", CropKind::Dialog, {"Noto Serif CJK SC", 16, true}, 1, "SEL"}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return info.param.name; });

TEST_F(PpocrEngineTest, BlankImagesHoldNoText) {
    LocalRecognizer recognizer(PpocrIn(ModelFolder()));
    QImage blank(400, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage rule = blank;
    for (int x = 10; x < 390; ++x) {
        rule.setPixel(x, 60, qRgb(0, 0, 0));
    }
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    for (const QImage& image : {blank, rule, tiny}) {
        const LocalRecognition result = recognizer.Recognize(EncodeSelectionBmp(image));
        EXPECT_EQ(result.status, LocalRecognitionStatus::EmptyPage);
        EXPECT_TRUE(result.lines.empty());
        EXPECT_TRUE(result.boxes.empty());
    }
}

TEST_F(PpocrEngineTest, UndecodableBytesAreUnreadable) {
    LocalRecognizer recognizer(PpocrIn(ModelFolder()));
    test::ExpectUndecodableBytesUnreadable(recognizer);
}

// One net of each model serves every input size; pictures of new sizes after old ones must not
// get the maps or texts of an earlier size.
TEST_F(PpocrEngineTest, PicturesOfChangingSizesReuseTheEngine) {
    LocalRecognizer recognizer(PpocrIn(ModelFolder()));
    ASSERT_EQ(recognizer.Start(), LocalRecognitionStatus::Ok);
    const std::vector<QStringList> texts = {
        {"保存配置"},       {"网络连接失败，请重试。", "Open the file in a new window"},
        {"保存配置"},       {"截图后点击识别按钮，识别结果显示在下方的文本框中。"},
        {"Settings saved"}, {"确定"},
    };
    for (const QStringList& lines : texts) {
        const QImage image = RenderText(lines, {"Noto Sans CJK SC", 16, false});
        EXPECT_EQ(recognizer.Recognize(EncodeSelectionBmp(image)).lines, Utf8Lines(lines));
    }
}

TEST_F(PpocrEngineTest, ConcurrentCallsAreSerialised) {
    LocalRecognizer recognizer(PpocrIn(ModelFolder()));
    test::ExpectConcurrentCallsSerialised(recognizer);
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Missing, partial and broken installations say so instead of recognising nothing or crashing.
TEST_F(PpocrEngineTest, IncompleteOrBrokenModelsAreMissing) {
    const std::vector<std::uint8_t> bmp =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}));
    const std::filesystem::path good = ModelFolder();
    struct Case {
        const char* name;
        void (*damage)(const std::filesystem::path& folder);
    };
    const std::vector<Case> cases = {
        {"empty", [](const std::filesystem::path&) {}},
        {"no key list",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove(folder / detail::kPpocrKeysFile);
         }},
        {"detector is garbage",
         [](const std::filesystem::path& folder) {
             Write(folder / detail::kPpocrDetectorFile, "not a model");
         }},
        {"recogniser cut short",
         [](const std::filesystem::path& folder) {
             std::filesystem::resize_file(folder / detail::kPpocrRecognizerFile, 100000);
         }},
        {"key list of another model",
         [](const std::filesystem::path& folder) {
             Write(folder / detail::kPpocrKeysFile, "a\nb\nc\n");
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir temporary;
        const std::filesystem::path folder = temporary.path().toStdString();
        if (std::string(c.name) != "empty") {
            for (const char* file : {detail::kPpocrDetectorFile, detail::kPpocrRecognizerFile,
                                     detail::kPpocrKeysFile}) {
                std::filesystem::copy_file(good / file, folder / file);
            }
        }
        c.damage(folder);
        LocalRecognizer recognizer(PpocrIn(folder));
        EXPECT_EQ(recognizer.Start(), LocalRecognitionStatus::ModelsMissing) << c.name;
        const LocalRecognition result = recognizer.Recognize(bmp);
        EXPECT_EQ(result.status, LocalRecognitionStatus::ModelsMissing) << c.name;
        EXPECT_TRUE(result.lines.empty()) << c.name;
        EXPECT_NE(recognizer.ModelsLocation().find(folder.string()), std::string::npos);
    }
}

// Models installed while the program runs are found on the next recognition.
TEST_F(PpocrEngineTest, ModelsInstalledLaterAreFound) {
    QTemporaryDir temporary;
    const std::filesystem::path folder = temporary.path().toStdString();
    LocalRecognizer recognizer(PpocrIn(folder));
    const std::vector<std::uint8_t> bmp =
        EncodeSelectionBmp(RenderText({"保存配置"}, {"Noto Sans CJK SC", 16, false}));
    EXPECT_EQ(recognizer.Recognize(bmp).status, LocalRecognitionStatus::ModelsMissing);
    for (const char* file :
         {detail::kPpocrDetectorFile, detail::kPpocrRecognizerFile, detail::kPpocrKeysFile}) {
        std::filesystem::copy_file(ModelFolder() / file, folder / file);
    }
    EXPECT_EQ(recognizer.Recognize(bmp).lines, std::vector<std::string>{"保存配置"});
}

TEST_F(PpocrEngineTest, AutomaticChoicePrefersInstalledModels) {
    QTemporaryDir empty;
    struct Case {
        const char* name;
        LocalRecognizerOptions options;
        LocalEngineKind expected;
    };
    const std::vector<Case> cases = {
        {"models installed", {.ppocrModelDirectories = {ModelFolder()}}, LocalEngineKind::Ppocr},
        {"models in a later folder",
         {.ppocrModelDirectories = {empty.path().toStdString(), ModelFolder()}},
         LocalEngineKind::Ppocr},
        {"no models",
         {.ppocrModelDirectories = {empty.path().toStdString()}},
         LocalEngineKind::Tesseract},
        {"other languages asked for",
         {.languages = "eng", .ppocrModelDirectories = {ModelFolder()}},
         LocalEngineKind::Tesseract},
        {"tesseract asked for",
         {.engine = LocalEngineKind::Tesseract, .ppocrModelDirectories = {ModelFolder()}},
         LocalEngineKind::Tesseract},
        {"ppocr asked for without models",
         {.engine = LocalEngineKind::Ppocr, .ppocrModelDirectories = {empty.path().toStdString()}},
         LocalEngineKind::Ppocr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalRecognizer(c.options).engine(), c.expected) << c.name;
    }
}

TEST(PpocrModelFoldersTest, BesideTheProgramThenTheInstallationThenTheUserData) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    ASSERT_EQ(setenv("XDG_DATA_HOME", "/data/home", 1), 0);
    EXPECT_EQ(DefaultPpocrDirectories(),
              (std::vector<std::filesystem::path>{
                  program.parent_path() / "models",
                  program.parent_path().parent_path() / "share/quillorn/models",
                  "/data/home/quillorn/models"}));
    // A relative XDG_DATA_HOME is ignored, as desktops ignore it.
    ASSERT_EQ(setenv("XDG_DATA_HOME", "relative", 1), 0);
    ASSERT_EQ(setenv("HOME", "/home/someone", 1), 0);
    EXPECT_EQ(DefaultPpocrDirectories().back(),
              std::filesystem::path("/home/someone/.local/share/quillorn/models"));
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
