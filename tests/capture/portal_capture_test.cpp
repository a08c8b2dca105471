#include "capture/detail/portal_capture.h"
#include "capture/detail/snapshot_bitmap.h"
#include "capture/screen_capture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace quillorn {
namespace {

using namespace std::chrono_literals;

// A picture no other pixel arrangement equals: a shift, flip or scale shows.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
        }
    }
    return image;
}

// The fake portal in one of its modes, owning the portal's name on the private bus.
class FakePortal {
public:
    FakePortal(const QString& mode, const QString& picture, const QString& dir) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUILLORN_FAKE_PORTAL),
                        {"--mode", mode, "--picture", picture, "--dir", dir});
        m_started = QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            5000);
    }
    ~FakePortal() {
        m_process.kill();
        m_process.waitForFinished();
        // The name is gone before the next test starts a fake of its own.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            5000));
    }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

struct Outcome {
    SnapshotResult result;
    bool answeredLater = false;
    int answers = 0;
};

Outcome RequestFrom(ScreenCapture& capture, ByteBuffer& snapshot) {
    QSignalSpy finished(&capture, &ScreenCapture::snapshotFinished);
    capture.RequestSnapshot(snapshot);
    Outcome outcome;
    outcome.answeredLater = finished.isEmpty();
    // A second request while the first is pending is ignored.
    capture.RequestSnapshot(snapshot);
    if (finished.isEmpty() && !finished.wait(5000)) {
        return outcome;
    }
    QTest::qWait(300);
    outcome.answers = static_cast<int>(finished.count());
    outcome.result = finished.at(0).at(0).value<SnapshotResult>();
    return outcome;
}

class PortalCaptureTest : public ::testing::Test {
protected:
    PortalCaptureTest() : m_picture(Pattern(300, 200)) {
        m_picturePath = m_dir.filePath(QStringLiteral("picture.png"));
        EXPECT_TRUE(m_picture.save(m_picturePath));
    }

    QTemporaryDir m_dir;
    QImage m_picture;
    QString m_picturePath;
};

TEST_F(PortalCaptureTest, PictureOfTheRealAnswerBecomesTheSnapshot) {
    const char* modes[] = {"success", "other-handle", "impostor"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        FakePortal portal(QString::fromLatin1(mode), m_picturePath, m_dir.path());
        ASSERT_TRUE(portal.started());
        const std::unique_ptr<ScreenCapture> capture =
            MakePortalCaptureOnSessionBus(kPortalAnswerTimeout);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ByteBuffer snapshot;
            const Outcome outcome = RequestFrom(*capture, snapshot);
            EXPECT_TRUE(outcome.answeredLater) << "the event loop was blocked";
            EXPECT_EQ(outcome.answers, 1);
            ASSERT_EQ(outcome.result.status, SnapshotResult::Status::kTaken)
                << outcome.result.reason;
            EXPECT_EQ(snapshot, SnapshotFromImage(m_picture));
            // The one offscreen screen covers the whole picture.
            ASSERT_EQ(outcome.result.screens.size(), 1U);
            EXPECT_EQ(outcome.result.screens[0].pixels, QRect(0, 0, 300, 200));
        }
    }
}

TEST_F(PortalCaptureTest, EveryOtherEndIsAResultWithItsReason) {
    const struct {
        const char* mode;  // null: no portal on the bus
        SnapshotResult::Status status;
        const char* reason;
    } cases[] = {
        {"cancel", SnapshotResult::Status::kCancelled, ""},
        {"fail", SnapshotResult::Status::kFailed, "桌面门户未能截取屏幕"},
        {"silent", SnapshotResult::Status::kFailed, "桌面门户没有应答"},
        {"no-screenshot", SnapshotResult::Status::kFailed,
         "桌面门户不提供截图接口（org.freedesktop.portal.Screenshot）"},
        {nullptr, SnapshotResult::Status::kFailed,
         "会话总线上没有桌面门户（org.freedesktop.portal.Desktop）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode != nullptr ? c.mode : "no portal");
        std::unique_ptr<FakePortal> portal;
        if (c.mode != nullptr) {
            portal = std::make_unique<FakePortal>(QString::fromLatin1(c.mode), m_picturePath,
                                                  m_dir.path());
            ASSERT_TRUE(portal->started());
        }
        const std::unique_ptr<ScreenCapture> capture = MakePortalCaptureOnSessionBus(500ms);
        ByteBuffer snapshot(64, 1);
        const Outcome outcome = RequestFrom(*capture, snapshot);
        EXPECT_TRUE(outcome.answeredLater);
        EXPECT_EQ(outcome.answers, 1);
        EXPECT_EQ(outcome.result.status, c.status);
        EXPECT_EQ(outcome.result.reason, c.reason);
        EXPECT_TRUE(snapshot.empty()) << "an old snapshot was left standing";
        EXPECT_TRUE(outcome.result.screens.empty());
    }
}

// A private bus that starts no service on demand, so that "no portal" means none.
pid_t StartPrivateBus(const QString& dir) {
    const QString config = dir + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return -1;
    }
    file.write(QStringLiteral("<busconfig><type>session</type>"
                              "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                              "</busconfig>")
                   .arg(dir)
                   .toUtf8());
    file.close();
    QProcess bus;
    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({"--config-file=" + config, "--fork", "--print-address=1", "--print-pid=1"});
    bus.start();
    if (!bus.waitForFinished(10000) || bus.exitCode() != 0) {
        return -1;
    }
    const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() < 2) {
        return -1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].trimmed());
    return static_cast<pid_t>(lines[1].trimmed().toLong());
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir busDir;
    const pid_t bus = quillorn::StartPrivateBus(busDir.path());
    if (bus <= 0) {
        std::fprintf(stderr, "could not start a private D-Bus daemon\n");
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    kill(bus, SIGTERM);
    return status;
}
