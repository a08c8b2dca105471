// The real quillorn-ocr binary with --engine baidu and paddle against the local fake service,
// reached through the [endpoints] of a settings file as the window would.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bmp_variants.h"

#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/fake_service_process.h"
#include "support/rendered_text.h"
#include "tool_run.h"

namespace {

using quillorn::test::RunTool;
using quillorn::test::ToolRun;
using quillorn::testsupport::FakeServiceProcess;

class QuillornOcrServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(m_service.IsRunning());
        m_configHome = m_folder.path() + "/config";
        // The keys are sealed with the key file of the same user folder that the tool reads.
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", m_configHome.toLocal8Bit().constData(), 1), 0);
        m_settingsPath = QDir(m_folder.path()).filePath("ZOzoz.ini");
        m_image = QDir(m_folder.path()).filePath("image.png");
        quillorn::testing::RenderText({"保存配置"}, {"Noto Sans CJK SC", 18, false}).save(m_image);
    }

    void WriteSettings(const std::string& apiKey, const std::string& secretKey) {
        quillorn::Settings settings(
            m_settingsPath.toStdString(),
            quillorn::MakeSecretProtector(
                quillorn::SecretKeyPath(quillorn::UserConfigDirectory()).string()));
        if (!apiKey.empty()) {
            ASSERT_TRUE(settings.SaveSettings(apiKey, secretKey));
        }
        QFile file(m_settingsPath);
        ASSERT_TRUE(file.open(QIODevice::Append));
        const std::string endpoints = "[endpoints]\r\nbaidu=" + m_service.BaseUrl() +
                                      "\r\npaddle=" + m_service.BaseUrl() + "\r\n";
        file.write(endpoints.c_str());
    }

    ToolRun Run(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_folder.path());
        environment.insert("XDG_CONFIG_HOME", m_configHome);
        return RunTool(arguments, environment, 120000);
    }

    QTemporaryDir m_folder;
    FakeServiceProcess m_service{{"--line", "第一行文字", "--line", "Second line 2"}};
    QString m_configHome;
    QString m_settingsPath;
    QString m_image;
};

TEST_F(QuillornOcrServiceTest, PaddleNeedsNoKey) {
    WriteSettings({}, {});
    const ToolRun run = Run({"--engine", "paddle", "--settings", m_settingsPath, m_image});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "第一行文字\nSecond line 2\n");
}

TEST_F(QuillornOcrServiceTest, BaiduFetchesAndStoresATokenWithTheSettingsKeys) {
    WriteSettings("test-api-key", "test-secret-key");
    const ToolRun run = Run({"--engine=baidu", "--settings=" + m_settingsPath, "--json", m_image});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"第一行文字\"")) << run.out.toStdString();

    const auto requests = m_service.Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].path, "/oauth/2.0/token");
    EXPECT_EQ(requests[1].path, "/rest/2.0/ocr/v1/general");
    quillorn::Settings stored(
        m_settingsPath.toStdString(),
        quillorn::MakeSecretProtector(
            quillorn::SecretKeyPath(quillorn::UserConfigDirectory()).string()));
    stored.LoadSettings();
    EXPECT_FALSE(stored.accessToken().empty());
}

TEST_F(QuillornOcrServiceTest, BaiduWithoutKeysFails) {
    WriteSettings({}, {});
    const ToolRun run = Run({"--engine", "baidu", "--settings", m_settingsPath, m_image});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(m_image + ": no API Key and Secret Key in"))
        << run.err.toStdString();
    EXPECT_TRUE(m_service.Requests().empty());
}

TEST_F(QuillornOcrServiceTest, ServiceFailureIsReportedWithTheWindowsText) {
    WriteSettings({}, {});
    ASSERT_TRUE(m_service.Configure(R"({"mode":"non_json"})"));
    const ToolRun run = Run({"--engine", "paddle", "--settings", m_settingsPath, m_image});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(m_image + ": 失败，请重试。 服务器的回复无法读取"))
        << run.err.toStdString();
}

// Twelve colours in bands and blocks, on an odd width so that every row has fill bytes.
QImage ManyColours(int colours) {
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int index = (x / 5 + y / 4) % colours;
            picture.setPixel(x, y, qRgb(index * 20, 255 - index * 20, (index * 70) % 256));
        }
    }
    return picture;
}

// What the toolkit decodes of a file, over white where it is transparent.
QImage DecodedOverWhite(const QByteArray& bytes) {
    QImage decoded;
    if (!decoded.loadFromData(bytes)) {
        return {};
    }
    QImage opaque(decoded.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, decoded);
    return opaque;
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

struct VariantFile {
    QString name;
    QByteArray bytes;
    QImage expected;  // the pixels the service must receive
};

// Every layout the toolkit reads reaches the service as a plain picture of the same pixels.
TEST_F(QuillornOcrServiceTest, EveryBmpLayoutPngAndJpegReachTheServiceAsTheirPixels) {
    using quillorn::test::BmpWriter;
    WriteSettings({}, {});
    const QImage twoColours = ManyColours(2);
    const QImage twelve = ManyColours(12);
    QImage withAlpha = twelve.convertToFormat(QImage::Format_ARGB32);
    QImage alphaExpected = twelve;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            withAlpha.setPixel(x, y, qRgba(0, 0, 0, 0));
            alphaExpected.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const struct {
        const char* name;
        const QImage& picture;
        BmpWriter::Layout layout;
        const QImage* exact;  // what the file holds when the layout keeps every colour
    } layouts[] = {
        {"palette1.bmp", twoColours, BmpWriter::Layout::kPalette1, &twoColours},
        {"palette4.bmp", twelve, BmpWriter::Layout::kPalette4, &twelve},
        {"palette8.bmp", twelve, BmpWriter::Layout::kPalette8, &twelve},
        {"rle8.bmp", twelve, BmpWriter::Layout::kRle8, &twelve},
        {"rgb555.bmp", twelve, BmpWriter::Layout::kRgb555, nullptr},
        {"bitfields565.bmp", twelve, BmpWriter::Layout::kBitfields565, nullptr},
        {"bitfields32.bmp", twelve, BmpWriter::Layout::kBitfields32, &twelve},
        {"alpha32.bmp", withAlpha, BmpWriter::Layout::kAlpha32, &alphaExpected},
        {"topdown24.bmp", twelve, BmpWriter::Layout::kTopDown24, &twelve},
    };
    std::vector<VariantFile> files;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QByteArray bytes = Bytes(BmpWriter::Write(layout.picture, layout.layout));
        const QImage decoded = DecodedOverWhite(bytes);
        ASSERT_FALSE(decoded.isNull()) << "the toolkit does not read this layout";
        if (layout.exact != nullptr) {
            ASSERT_EQ(decoded, *layout.exact) << "the file does not hold the picture";
        }
        files.push_back({layout.name, bytes, decoded});
    }
    for (const char* format : {"PNG", "JPG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(twelve.save(&buffer, format));
        files.push_back({QString("picture.") + format, bytes, DecodedOverWhite(bytes)});
    }

    QStringList arguments = {"--engine", "paddle", "--settings", m_settingsPath, "--json"};
    for (const VariantFile& file : files) {
        const QString path = QDir(m_folder.path()).filePath(file.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        arguments << path;
    }
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto requests = m_service.Requests();
    ASSERT_EQ(requests.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name.toStdString());
        const auto body = nlohmann::json::parse(requests[i].body, nullptr, false);
        ASSERT_TRUE(body.is_object() && body.contains("image"));
        const QByteArray sent =
            QByteArray::fromBase64(QByteArray::fromStdString(body["image"].get<std::string>()));
        ASSERT_TRUE(sent.startsWith("BM")) << "not sent as a plain BMP";
        EXPECT_EQ(QImage::fromData(sent, "BMP").convertToFormat(QImage::Format_RGB32),
                  files[i].expected);
    }
}

// Inputs that are no picture file, or claim more pixels than any screen holds, fail with their
// name and reason; the other images of the run are still recognised.
TEST_F(QuillornOcrServiceTest, InputsThatAreNoPictureFailAloneWithTheirReason) {
    WriteSettings({}, {});
    const QString folder = QDir(m_folder.path()).filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = QDir(m_folder.path()).filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A PNG header of 20000 x 20000 pixels before a few bytes of data: a decompression bomb.
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(0);
    QByteArray bomb;
    QBuffer buffer(&bomb);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "PNG"));
    for (const int offset : {16, 20}) {
        bomb[offset] = 0;
        bomb[offset + 1] = 0;
        bomb[offset + 2] = static_cast<char>(20000 >> 8);
        bomb[offset + 3] = static_cast<char>(20000 & 0xFF);
    }
    // The header's checksum (CRC-32 of its type and data), so that the header itself is sound.
    std::uint32_t crc = 0xFFFFFFFFU;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<std::uint8_t>(bomb[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) {
        bomb[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    const QString bombPath = QDir(m_folder.path()).filePath("bomb.png");
    QFile bombFile(bombPath);
    ASSERT_TRUE(bombFile.open(QIODevice::WriteOnly));
    bombFile.write(bomb);
    bombFile.close();
    // A BMP header that claims 16000 x 16000 pixels and holds none.
    QByteArray bigBmp(54, '\0');
    bigBmp[0] = 'B';
    bigBmp[1] = 'M';
    bigBmp[10] = 54;
    bigBmp[14] = 40;
    bigBmp[18] = static_cast<char>(16000 & 0xFF);
    bigBmp[19] = static_cast<char>(16000 >> 8);
    bigBmp[22] = static_cast<char>(16000 & 0xFF);
    bigBmp[23] = static_cast<char>(16000 >> 8);
    bigBmp[26] = 1;
    bigBmp[28] = 24;
    const QString bigBmpPath = QDir(m_folder.path()).filePath("big.bmp");
    QFile bigFile(bigBmpPath);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    bigFile.write(bigBmp);
    bigFile.close();

    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {folder, "is a directory"},
        {fifo, "is a FIFO, not a picture file"},
        {"/dev/zero", "is a device, not a picture file"},
        {QDir(m_folder.path()).filePath("missing.png"), "No such file or directory"},
        {bombPath, "the picture is 20000 x 20000 pixels, more than the 100 megapixels accepted"},
        {bigBmpPath, "the picture is 16000 x 16000 pixels, more than the 100 megapixels accepted"},
    };
    QStringList arguments = {"--engine", "paddle", "--settings", m_settingsPath};
    for (const auto& c : cases) {
        arguments << c.path;
    }
    arguments << m_image;
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    for (const auto& c : cases) {
        EXPECT_TRUE(run.err.contains("quillorn-ocr: " + c.path + ": " + c.reason + "\n"))
            << run.err.toStdString();
    }
    EXPECT_EQ(run.out, "==> " + m_image + " <==\n第一行文字\nSecond line 2\n");
    EXPECT_EQ(m_service.Requests().size(), 1U);
}

// "-" is one picture from standard input; a second "-" finds it used up.
TEST_F(QuillornOcrServiceTest, DashReadsOnePictureFromStandardInput) {
    WriteSettings({}, {});
    QFile image(m_image);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_folder.path());
    environment.insert("XDG_CONFIG_HOME", m_configHome);
    ToolRun run = RunTool({"--engine", "paddle", "--settings", m_settingsPath, "-"}, environment,
                          120000, {}, bytes);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "第一行文字\nSecond line 2\n");

    run = RunTool({"--engine", "paddle", "--settings", m_settingsPath, "--json", "-", "-"},
                  environment, 120000, {}, bytes);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("quillorn-ocr: -: nothing on standard input"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"file\": \"-\"")) << run.out.toStdString();
}

// Results that cannot be written are a failure, said on standard error.
TEST_F(QuillornOcrServiceTest, ResultsThatCannotBeWrittenFail) {
    WriteSettings({}, {});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_folder.path());
    environment.insert("XDG_CONFIG_HOME", m_configHome);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile("/dev/full");
    process.start(QUILLORN_OCR_TOOL, {"--engine", "paddle", "--settings", m_settingsPath, m_image});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains(
        "quillorn-ocr: the results could not be written to standard output"));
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
