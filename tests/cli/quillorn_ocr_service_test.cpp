// The real quillorn-ocr binary with --engine baidu and paddle against the local fake service,
// reached through the [endpoints] of a settings file as the window would.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "rendered_text.h"
#include "settings/program_paths.h"
#include "settings/secret_protector.h"
#include "settings/settings.h"
#include "support/fake_service_process.h"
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

TEST_F(QuillornOcrServiceTest, LinesOutsideCodePage936ReachStandardOutputWhole) {
    ASSERT_TRUE(m_service.Configure(R"({"lines":["한국어 텍스트","😀 ő"]})"));
    WriteSettings("test-api-key", "test-secret-key");
    for (const char* engine : {"baidu", "paddle"}) {
        const ToolRun run = Run({"--engine", engine, "--settings", m_settingsPath, m_image});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, "한국어 텍스트\n😀 ő\n") << engine;
    }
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
    EXPECT_TRUE(run.err.contains(m_image + ": 失败，请重试。")) << run.err.toStdString();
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
