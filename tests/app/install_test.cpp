// The build's programs and what `cmake --install` puts on a desktop: both programs in one folder,
// sharing the settings file beside them, the window's offline engine plugin, the desktop entry and
// the icon at every size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_service_process.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program to its end; its exit code, or -1 when it did not end normally.
int RunToEnd(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (out != nullptr) {
        *out = process.readAllStandardOutput();
    }
    return process.exitCode();
}

TEST(BuildFolderTest, WindowAndCommandLineShareOneFolder) {
    EXPECT_EQ(fs::path(QUILLORN_PROGRAM).parent_path(), fs::path(QUILLORN_OCR_TOOL).parent_path());
    EXPECT_EQ(fs::path(QUILLORN_PROGRAM).parent_path().filename(), "bin");
}

// Each install writes the build's install manifest, so one case installs once and checks all.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunToEnd(QStringLiteral(QUILLORN_CMAKE),
                           {QStringLiteral("--install"), QStringLiteral(QUILLORN_BINARY_DIR),
                            QStringLiteral("--prefix"), QString::fromStdString(m_prefix.path())}),
                  0);
    }

    void ExpectDesktopEntry();
    void ExpectOfflineEnginePlugin();
    void ExpectIcons();
    void ExpectSettingsBesideTheCommandLine();

    test::TempDir m_prefix;
};

TEST_F(InstallTest, ProgramsDesktopEntryAndIconsLandWhereADesktopLooks) {
    ExpectDesktopEntry();
    ExpectOfflineEnginePlugin();
    ExpectIcons();
    ExpectSettingsBesideTheCommandLine();
}

void InstallTest::ExpectDesktopEntry() {
    const fs::path bin = m_prefix.path() / "bin";
    for (const char* program : {"quillorn", "quillorn-ocr"}) {
        EXPECT_TRUE(QFileInfo(QString::fromStdString((bin / program).string())).isExecutable())
            << program;
    }
    const std::string entry =
        ReadText(m_prefix.path() / "share" / "applications" / "quillorn.desktop");
    ASSERT_FALSE(entry.empty());
    using ::testing::HasSubstr;
    EXPECT_THAT(entry, HasSubstr("[Desktop Entry]\nType=Application\n"));
    EXPECT_THAT(entry, HasSubstr("\nExec=quillorn %f\n"));
    EXPECT_THAT(entry, HasSubstr("\nIcon=quillorn\n"));
    EXPECT_THAT(entry, HasSubstr("\nCategories=Utility;Graphics;OCR;\n"));
    EXPECT_THAT(entry, HasSubstr("\nActions=capture;\n"));
    EXPECT_THAT(entry, HasSubstr("\n[Desktop Action capture]\n"));
    EXPECT_THAT(entry, HasSubstr("\nExec=quillorn --capture\n"));
}

// The plugin lies where the installed window looks for it, beside its own folder, and it opens
// with its entry point (it stays open, as it does in the window).
void InstallTest::ExpectOfflineEnginePlugin() {
    const fs::path plugin =
        m_prefix.path() / "bin" / QUILLORN_PLUGIN_DIR_FROM_PROGRAM / "quillorn_offline_engine.so";
    ASSERT_TRUE(fs::is_regular_file(plugin)) << plugin;
    void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "quillorn_make_offline_recognizer"), nullptr);
}

void InstallTest::ExpectIcons() {
    const fs::path theme = m_prefix.path() / "share" / "icons" / "hicolor";
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const fs::path file =
            theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "quillorn.png";
        const QImage icon(QString::fromStdString(file.string()), "PNG");
        ASSERT_FALSE(icon.isNull()) << file;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        // Opaque in the middle, transparent in the corner of the rounded square.
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    }
    const std::string svg = ReadText(theme / "scalable" / "apps" / "quillorn.svg");
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u) << svg.substr(0, 80);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The installed command line reads the ZOzoz.ini beside it, as the window beside it does.
void InstallTest::ExpectSettingsBesideTheCommandLine() {
    testsupport::FakeServiceProcess fake({"--line", "installed line"});
    ASSERT_TRUE(fake.IsRunning());
    const fs::path bin = m_prefix.path() / "bin";
    std::ofstream(bin / "ZOzoz.ini", std::ios::binary)
        << "[endpoints]\r\npaddle=" << fake.BaseUrl() << "\r\n";
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const fs::path image = m_prefix.path() / "picture.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(image.string()), "PNG"));
    QByteArray out;
    EXPECT_EQ(RunToEnd(QString::fromStdString((bin / "quillorn-ocr").string()),
                       {QStringLiteral("--engine"), QStringLiteral("paddle"),
                        QString::fromStdString(image.string())},
                       &out),
              0);
    EXPECT_EQ(out.toStdString(), "installed line\n");
}

}  // namespace
}  // namespace quillorn
