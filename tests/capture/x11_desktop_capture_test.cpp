// Both X11 back ends on an X screen shown as two monitors, the second lower and smaller, with a
// window of known pixels over each: each snapshot is the bounding box of the monitors,
// pixel for pixel, and says where each monitor lies in it in device pixels. Run at scale 1 and 2:
// the toolkit keeps a screen's position in device pixels and scales only its size.
#include "capture/detail/grab_window_capture.h"
#include "capture/detail/xcb_shm_capture.h"
#include "capture/screen_capture.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "x11_test_session.h"

namespace quillorn {
namespace {

constexpr QRect kPrimary(0, 0, 640, 480);
constexpr QRect kSecond(640, 120, 800, 600);
constexpr QRect kDesktop(0, 0, 1440, 720);

QRgb Unique(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) << 4));
}

// Covers one monitor with its part of Unique, in device pixels. One window per monitor, as the
// frozen screen has: a window across monitors has no one scale to map its position by.
class MonitorImage : public QWidget {
public:
    explicit MonitorImage(QScreen* screen)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        const qreal ratio = screen->devicePixelRatio();
        const QRect device(screen->geometry().topLeft(), screen->geometry().size() * ratio);
        m_image = QImage(device.size(), QImage::Format_RGB32);
        for (int y = 0; y < m_image.height(); ++y) {
            for (int x = 0; x < m_image.width(); ++x) {
                m_image.setPixel(x, y, Unique(device.x() + x, device.y() + y));
            }
        }
        m_image.setDevicePixelRatio(ratio);
        setGeometry(screen->geometry());
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        testsupport::DrawOnServerNow(*this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

TEST(X11DesktopCaptureTest, SnapshotIsTheWholeDesktopAndPlacesEachMonitor) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size() * ratio, kPrimary.size());
    const MonitorImage primary(QGuiApplication::screens()[0]);
    const MonitorImage second(QGuiApplication::screens()[1]);
    const struct {
        const char* name;
        std::function<std::unique_ptr<ScreenCapture>()> make;
    } backEnds[] = {
        {"MIT-SHM", [] { return MakeXcbShmCapture(); }},
        {"toolkit grab", [] { return std::make_unique<GrabWindowCapture>(); }},
    };
    for (const auto& backEnd : backEnds) {
        SCOPED_TRACE(backEnd.name);
        const std::unique_ptr<ScreenCapture> capture = backEnd.make();
        ASSERT_NE(capture, nullptr);
        QSignalSpy finished(capture.get(), &ScreenCapture::snapshotFinished);
        ByteBuffer snapshot;
        capture->RequestSnapshot(snapshot);
        ASSERT_EQ(finished.count(), 1);
        const auto result = finished.at(0).at(0).value<SnapshotResult>();
        ASSERT_EQ(result.status, SnapshotResult::Status::kTaken);
        ASSERT_EQ(result.screens.size(), 2U);
        EXPECT_EQ(result.screens[0].screen, QGuiApplication::screens()[0]);
        EXPECT_EQ(result.screens[0].pixels, kPrimary);
        EXPECT_EQ(result.screens[1].screen, QGuiApplication::screens()[1]);
        EXPECT_EQ(result.screens[1].pixels, kSecond);

        QImage picture;
        ASSERT_TRUE(
            picture.loadFromData(snapshot.data(), static_cast<int>(snapshot.size()), "BMP"));
        ASSERT_EQ(picture.size(), kDesktop.size());
        int mismatches = 0;
        for (const QRect& monitor : {kPrimary, kSecond}) {
            for (int y = monitor.top(); y <= monitor.bottom(); ++y) {
                for (int x = monitor.left(); x <= monitor.right(); ++x) {
                    mismatches += (picture.pixel(x, y) & 0xFFFFFF) != (Unique(x, y) & 0xFFFFFF);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "pixels of the snapshot that differ from the screen";
    }
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const quillorn::testsupport::XvfbDisplay xvfb(
        {{quillorn::kPrimary.x(), quillorn::kPrimary.y(), quillorn::kPrimary.width(),
          quillorn::kPrimary.height()},
         {quillorn::kSecond.x(), quillorn::kSecond.y(), quillorn::kSecond.width(),
          quillorn::kSecond.height()}},
        "/dev/null");
    return quillorn::testsupport::RunTestsInX11Session(argc, argv, xvfb);
}
