// The offline button: the real engine on a rendered picture, and a missing model folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include <filesystem>
#include <string>
#include <vector>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::Contains;

// Sets an environment variable for the life of the object, then puts back the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Dark text on white, as a screen shows it.
QImage RenderedText(const QString& text) {
    QImage image(360, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

class LocalRecognitionTest : public RecognitionWindowTest {};

TEST_F(LocalRecognitionTest, RecognisesARenderedLineWithoutNetworkOrKeys) {
    ShowWindow();
    Select(SelectionOf(RenderedText(QStringLiteral("Hello World 2024"))));
    Click(window().localButton());
    EXPECT_EQ(ResultText(), QStringLiteral("开始识别……"));
    EXPECT_TRUE(ButtonsDisabled());
    // The engine loads its models on the first run; under the sanitizers that takes a while.
    ASSERT_TRUE(WaitForIdle(120000));
    const QStringList lines = ResultLines();
    EXPECT_THAT(lines, Contains(QStringLiteral("Hello World 2024"))) << ResultText().toStdString();
    EXPECT_EQ(lines.back(), QString());
}

TEST_F(LocalRecognitionTest, MissingModelsAreNamed) {
    const ScopedEnvironment models(
        "TESSDATA_PREFIX", QByteArray::fromStdString((m_dir.path() / "no-models").string()));
    ShowWindow();
    SelectPattern();
    Run(window().localButton());
    EXPECT_EQ(ResultText(), QStringLiteral("本地识别不可用：未找到中文识别数据（chi_sim）"));
}

// The PP-OCR models the build installed, linked into a data folder of the test's own.
class PpocrRecognitionTest : public LocalRecognitionTest {
protected:
    void SetUp() override {
        LocalRecognitionTest::SetUp();
        const std::filesystem::path installed =
            qEnvironmentVariable("QUILLORN_PPOCR_MODELS").toStdString();
        ASSERT_TRUE(std::filesystem::exists(installed / "ch_PP-OCRv4_det_opencv.onnx"))
            << installed.string();
        std::filesystem::create_directories(m_dir.path() / "data" / "quillorn");
        std::filesystem::create_directory_symlink(installed,
                                                  m_dir.path() / "data" / "quillorn" / "models");
    }
    QByteArray DataHome() const {
        return QByteArray::fromStdString((m_dir.path() / "data").string());
    }
    QByteArray NoModels() const {
        return QByteArray::fromStdString((m_dir.path() / "no-models").string());
    }
};

// With its models installed, the button reads with PP-OCR: Tesseract has none here.
TEST_F(PpocrRecognitionTest, ButtonReadsWithPpocrWhenItsModelsAreInstalled) {
    const ScopedEnvironment data("XDG_DATA_HOME", DataHome());
    const ScopedEnvironment tesseract("TESSDATA_PREFIX", NoModels());
    ShowWindow();
    Select(SelectionOf(RenderedText(QStringLiteral("Hello World 2024"))));
    Run(window().localButton());
    EXPECT_EQ(ResultLines(), (QStringList{"Hello World 2024", ""}));
}

TEST_F(PpocrRecognitionTest, OptionsChooseTheEngine) {
    struct Case {
        const char* options;
        bool ppocrInstalled;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"LocalEngine=ppocr", false,
         "本地识别不可用：未找到 PP-OCR 模型（scripts/fetch-ppocr-models.sh 可下载安装）"},
        {"LocalEngine=tesseract", true, "本地识别不可用：未找到中文识别数据（chi_sim）"},
        // Languages only Tesseract reads: Tesseract, even with PP-OCR installed.
        {"LocalLanguages=chi_sim", true, "本地识别不可用：未找到中文识别数据（chi_sim）"},
    };
    const ScopedEnvironment tesseract("TESSDATA_PREFIX", NoModels());
    for (const Case& c : cases) {
        const ScopedEnvironment data("XDG_DATA_HOME", c.ppocrInstalled ? DataHome() : NoModels());
        WriteBytes(iniPath(), std::string("[options]\r\n") + c.options + "\r\n");
        ShowWindow();
        SelectPattern();
        Run(window().localButton());
        EXPECT_EQ(ResultText(), QString::fromUtf8(c.expected)) << c.options;
    }
}

}  // namespace
}  // namespace quillorn::test
