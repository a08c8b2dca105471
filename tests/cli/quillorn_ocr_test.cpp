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

    // PP-OCR models are found only where ppocrDataHome says: the tool's own folder has none.
    ToolRun Run(const QStringList& arguments, const QString& modelFolder = {},
                const QString& ppocrDataHome = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool must not depend on the user's home or configuration.
        environment.insert("HOME", m_folder.path());
        environment.insert("XDG_CONFIG_HOME", m_folder.path() + "/config");
        environment.insert("XDG_DATA_HOME",
                           ppocrDataHome.isEmpty() ? m_folder.path() + "/data" : ppocrDataHome);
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
    const QJsonArray results = document.array();
    ASSERT_EQ(results.size(), 2) << run.out.toStdString();
    const QList<std::pair<QString, QJsonArray>> expected = {
        {m_png, QJsonArray{"保存配置", "Settings saved"}},
        {m_bmp, QJsonArray{"版本 1.0.0 已安装"}},
    };
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QJsonObject result = results[i].toObject();
        EXPECT_EQ(result.keys(), (QStringList{"boxes", "file", "lines"}));
        EXPECT_EQ(result["file"].toString(), expected[i].first);
        EXPECT_EQ(result["lines"].toArray(), expected[i].second);
        // One box per line, top down, with the engine's certainty.
        const QJsonArray boxes = result["boxes"].toArray();
        ASSERT_EQ(boxes.size(), expected[i].second.size());
        int previousY = -1;
        for (const QJsonValue& value : boxes) {
            const QJsonObject box = value.toObject();
            EXPECT_EQ(box.keys(), (QStringList{"height", "score", "width", "x", "y"}));
            EXPECT_GT(box["width"].toInt(), 0);
            EXPECT_GT(box["y"].toInt(), previousY);
            EXPECT_GT(box["score"].toDouble(), 0.0);
            EXPECT_LE(box["score"].toDouble(), 1.0);
            previousY = box["y"].toInt();
        }
    }
}

// The PP-OCR models installed in the user's data folder; the tool picks them on its own.
TEST_F(QuillornOcrTest, ReadsWithPpocrWhenItsModelsAreInstalled) {
    const QString installed = qEnvironmentVariable("QUILLORN_PPOCR_MODELS");
    ASSERT_TRUE(QFile::exists(installed + "/ch_PP-OCRv4_det_opencv.onnx"))
        << installed.toStdString();
    const QString dataHome = m_folder.path() + "/share";
    ASSERT_TRUE(QDir().mkpath(dataHome + "/quillorn"));
    ASSERT_TRUE(QFile::link(installed, dataHome + "/quillorn/models"));
    for (const char* engine : {"local", "ppocr"}) {
        const ToolRun run = Run({"--engine", engine, m_png, m_bmp}, {}, dataHome);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "==> " + m_png + " <==\n保存配置\nSettings saved\n\n==> " + m_bmp +
                               " <==\n版本1.0.0已安装\n");
    }
    // Asked for, Tesseract still reads with its own spacing rules.
    const ToolRun tesseract = Run({"--engine", "tesseract", m_bmp}, {}, dataHome);
    EXPECT_EQ(tesseract.out, "版本 1.0.0 已安装\n");
}

TEST_F(QuillornOcrTest, PpocrWithoutModelsSaysWhereItLooked) {
    const ToolRun run = Run({"--engine", "ppocr", m_png});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(m_png + ": recognition models not found: PP-OCR models"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(m_folder.path() + "/data/quillorn/models"))
        << run.err.toStdString();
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

// Results that never reach their reader are no success: a full device, a closed standard output.
TEST_F(QuillornOcrTest, UnwritableResultsExitNonZero) {
    const QString tool = QUILLORN_OCR_TOOL;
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

// An input without end, or far larger than any picture, is refused before it is read whole: a
// sparse file of 300 MiB, and standard input that never ends. (A device such as /dev/zero is
// refused without being opened at all.)
TEST_F(QuillornOcrTest, OversizedInputIsRefusedBeforeItIsHeld) {
    const QString sparse = QDir(m_folder.path()).filePath("sparse.png");
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{300} << 20));
    }
    const QString tool = QUILLORN_OCR_TOOL;
    const QList<QStringList> cases = {
        {"-c", "exec \"$0\" \"$@\"", tool, sparse, m_png},
        {"-c", "exec \"$0\" \"$@\" < /dev/zero", tool, "-", m_png},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.start("/bin/sh", arguments);
        ASSERT_TRUE(process.waitForFinished(300000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(arguments[3] + ": larger than 256 MiB")) << err.toStdString();
        // The pictures after it are still recognised.
        EXPECT_TRUE(out.contains("保存配置")) << out.toStdString();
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
