// Runs the real quillorn-ocr binary on images of known text.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "rendered_text.h"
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

// Results that never reach their reader are no success: a full device, a closed standard output.
TEST_F(QuillornOcrTest, UnwritableResultsExitNonZero) {
    const QString tool = QUILLORN_BINARY_DIR "/src/cli/quillorn-ocr";
    const QList<QStringList> cases = {
        {"-c", "exec \"$0\" \"$@\" > /dev/full", tool, m_png},
        {"-c", "exec \"$0\" \"$@\" >&-", tool, m_png},
        {"-c", "exec \"$0\" \"$@\" > /dev/full", tool, "--json", m_png},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OMP_THREAD_LIMIT", "1");
        process.setProcessEnvironment(environment);
        process.start("/bin/sh", arguments);
        ASSERT_TRUE(process.waitForFinished(300000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << arguments[1].toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("could not be written"))
            << arguments[1].toStdString();
    }
}

// An input without end, or far larger than any picture, is refused before it is read whole.
TEST_F(QuillornOcrTest, OversizedInputIsRefusedBeforeItIsHeld) {
    const QString sparse = QDir(m_folder.path()).filePath("sparse.png");
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{300} << 20));
    }
    for (const QString& input : {QStringLiteral("/dev/zero"), sparse}) {
        const ToolRun run = Run({input, m_png});
        EXPECT_EQ(run.exitCode, 1) << input.toStdString();
        EXPECT_TRUE(run.err.contains(input + ": larger than 256 MiB")) << run.err.toStdString();
        // The pictures after it are still recognised.
        EXPECT_TRUE(run.out.contains("保存配置")) << run.out.toStdString();
    }
}

// A picture taller than the engine takes is never reported as a page without text.
TEST_F(QuillornOcrTest, PictureTooTallForTheEngineIsNoSilentSuccess) {
    const QImage text = RenderText({"Settings saved"}, {"Noto Sans CJK SC", 18, false});
    QImage tall(400, 40000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    {
        QPainter painter(&tall);
        painter.drawImage(0, 0, text);
        painter.drawImage(0, 39000, text);
    }
    const QString path = WriteFile("tall.png", EncodeImage(tall, "PNG"));
    const ToolRun run = Run({path});
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(path + ": picture too large for the offline engine"))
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
