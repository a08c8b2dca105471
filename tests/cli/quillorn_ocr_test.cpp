// Runs the real quillorn-ocr binary on images of known text.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bmp_variants.h"
#include "support/rendered_text.h"
#include "tool_run.h"

namespace {

using quillorn::test::RunTool;
using quillorn::test::ToolRun;
using quillorn::testing::EncodeImage;
using quillorn::testing::EncodeSelectionBmp;
using quillorn::testing::RenderText;

class QuillornOcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_png = WriteFile("settings.png", EncodeImage(RenderText({"保存配置", "Settings saved"},
                                                                 {"Noto Sans CJK SC", 18, false}),
                                                      "PNG"));
        m_bmp = WriteFile("version.bmp",
                          EncodeSelectionBmp(RenderText({"版本 1.0.0 已安装"},
                                                        {"WenQuanYi Micro Hei", 18, true})));
    }

    QString WriteFile(const QString& name, const std::vector<std::uint8_t>& bytes) {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    ToolRun Run(const QStringList& arguments, const QString& modelFolder = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool must not depend on the user's home or configuration.
        environment.insert("HOME", m_folder.path());
        environment.insert("XDG_CONFIG_HOME", m_folder.path() + "/config");
        environment.insert("OMP_THREAD_LIMIT", "1");
        if (modelFolder.isEmpty()) {
            environment.remove("TESSDATA_PREFIX");
        } else {
            environment.insert("TESSDATA_PREFIX", modelFolder);
        }
        return RunTool(arguments, environment, 300000, m_folder.path());
    }

    QTemporaryDir m_folder;
    QString m_png;
    QString m_bmp;
};

TEST_F(QuillornOcrTest, PrintsTheLinesOfOneImage) {
    const ToolRun run = Run({m_png});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "保存配置\nSettings saved\n");
}

TEST_F(QuillornOcrTest, JsonListsEveryImageWithItsLines) {
    const ToolRun run = Run({"--json", m_png, m_bmp});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    const QJsonArray expected = {
        QJsonObject{{"file", m_png}, {"lines", QJsonArray{"保存配置", "Settings saved"}}},
        QJsonObject{{"file", m_bmp}, {"lines", QJsonArray{"版本 1.0.0 已安装"}}},
    };
    EXPECT_EQ(document.array(), expected) << run.out.toStdString();
}

// The offline engine's own reader knows no compressed BMP; the tool decodes every layout first.
TEST_F(QuillornOcrTest, RunLengthCodedBmpIsRecognised) {
    const QImage text = RenderText({"版本 1.0.0 已安装"}, {"WenQuanYi Micro Hei", 18, true})
                            .convertToFormat(QImage::Format_Indexed8)
                            .convertToFormat(QImage::Format_RGB32);
    const QString rle = WriteFile("rle8.bmp", quillorn::test::BmpWriter::Write(
                                                  text, quillorn::test::BmpWriter::Layout::kRle8));
    const ToolRun run = Run({rle});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "版本 1.0.0 已安装\n");
}

TEST_F(QuillornOcrTest, FailedImagesAreNamedOnStandardError) {
    const QString garbage = WriteFile("garbage.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    const QString missing = QDir(m_folder.path()).filePath("missing.png");
    const ToolRun run = Run({garbage, m_bmp, missing});
    EXPECT_EQ(run.exitCode, 1);
    // The image that could be read is still recognised and printed under its name.
    EXPECT_EQ(run.out, "==> " + m_bmp + " <==\n版本 1.0.0 已安装\n");
    EXPECT_TRUE(run.err.contains(garbage + ": not a readable BMP, PNG or JPEG image"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(missing + ": No such file or directory")) << run.err.toStdString();
}

TEST_F(QuillornOcrTest, MissingModelsFailEveryImage) {
    QTemporaryDir emptyModels;
    const ToolRun run = Run({"--json", m_png}, emptyModels.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.trimmed(), "[]");
    EXPECT_TRUE(run.err.contains(m_png + ": recognition models not found"))
        << run.err.toStdString();
}

TEST_F(QuillornOcrTest, BadUsageExitsWithTwo) {
    const QList<QStringList> cases = {
        {},
        {"--json"},
        {"--frobnicate", m_png},
        {"--engine", "cloud", m_png},
        {m_png, "--settings"},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains("--help")) << run.err.toStdString();
    }
}

TEST_F(QuillornOcrTest, HelpDescribesEveryOptionAndExitCode) {
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text :
         {"--engine", "local", "baidu", "paddle", "--settings", "ZOzoz.ini", "--json", "PNG", "BMP",
          "JPEG", "0 all images recognised", "1 some failed", "2 bad usage"}) {
        EXPECT_TRUE(run.out.contains(text)) << text;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
