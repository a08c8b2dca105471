// The shared-memory back end against a real X server: its own Xvfb, large enough that a snapshot
// travels in several strips, with a window of known pixels covering the screen.
#include "capture/detail/xcb_shm_capture.h"
#include "capture/detail/grab_window_capture.h"
#include "capture/detail/snapshot_bitmap.h"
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
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "x11_test_session.h"

namespace quillorn {
namespace {

// Not a multiple of any strip height, so the last strip is a short one.
constexpr int kScreenWidth = 2000;
constexpr int kScreenHeight = 1601;

QImage MakeImage(const std::function<QRgb(int, int)>& colour) {
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = colour(x, y);
        }
    }
    return image;
}

// Covers the screen with an image; every change is on the X server when Show returns.
class ScreenImage : public QWidget {
public:
    ScreenImage() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

    void Show(const QImage& image) {
        m_image = image;
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        testsupport::DrawOnServerNow(*this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

// The snapshot an image on the screen must give: the header, then the rows bottom row first.
ByteBuffer ExpectedSnapshot(const QImage& image) {
    const std::size_t stride = static_cast<std::size_t>(image.width()) * 4;
    ByteBuffer bmp(kSnapshotHeaderSize + stride * static_cast<std::size_t>(image.height()));
    WriteSnapshotHeader(bmp.data(), image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(bmp.data() + kSnapshotHeaderSize +
                        stride * static_cast<std::size_t>(image.height() - 1 - y),
                    image.constScanLine(y), stride);
    }
    return bmp;
}

// The first stored row that differs, or -1; a plain comparison of 13 MB would print them all.
int FirstDifferentRow(const ByteBuffer& actual, const ByteBuffer& expected) {
    if (actual.size() != expected.size() ||
        std::memcmp(actual.data(), expected.data(), kSnapshotHeaderSize) != 0) {
        return -2;
    }
    const std::size_t stride = std::size_t{kScreenWidth} * 4;
    for (int row = 0; row < kScreenHeight; ++row) {
        const std::size_t at = kSnapshotHeaderSize + stride * static_cast<std::size_t>(row);
        if (std::memcmp(actual.data() + at, expected.data() + at, stride) != 0) {
            return row;
        }
    }
    return -1;
}

QRgb Gradient(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) << 4));
}

QRgb Stripes(int x, int y) {
    return qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x + y) & 0xFF);
}

TEST(XcbShmCaptureTest, SnapshotIsTheScreenByteForByte) {
    ScreenImage screen;
    const QImage image = MakeImage(Gradient);
    screen.Show(image);
    const std::unique_ptr<ScreenCapture> capture = MakeXcbShmCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(FirstDifferentRow(capture->CaptureScreen(), ExpectedSnapshot(image)), -1);
}

// The segments and the buffer are kept from one capture to the next: each capture must still show
// the screen of its own moment, with nothing left over from the one before.
TEST(XcbShmCaptureTest, CapturesIntoOneBufferFollowTheScreen) {
    ScreenImage screen;
    const std::unique_ptr<ScreenCapture> capture = MakeXcbShmCapture();
    ASSERT_NE(capture, nullptr);
    const struct {
        const char* name;
        QImage image;
    } screens[] = {
        {"gradient", MakeImage(Gradient)},
        {"stripes", MakeImage(Stripes)},
        {"black", MakeImage([](int, int) { return qRgb(0, 0, 0); })},
        {"gradient again", MakeImage(Gradient)},
    };
    ByteBuffer snapshot;
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        screen.Show(s.image);
        capture->CaptureScreenInto(snapshot);
        EXPECT_EQ(FirstDifferentRow(snapshot, ExpectedSnapshot(s.image)), -1);
    }
}

// Under Xwayland the X server has no readable screen: every X11 back end refuses with the reason,
// and the portal is the one asked; without a session bus it too refuses, and the capture says why.
TEST(XcbShmCaptureTest, XwaylandSessionTurnsTheX11BackEndsDown) {
    const struct {
        const char* name;
        const char* variable;
        const char* value;
    } sessions[] = {
        {"Wayland display", "WAYLAND_DISPLAY", "wayland-0"},
        {"session type", "XDG_SESSION_TYPE", "wayland"},
    };
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.name);
        qputenv(session.variable, session.value);
        std::string refusal;
        EXPECT_EQ(MakeXcbShmCapture(&refusal), nullptr);
        EXPECT_EQ(refusal, "Wayland 会话中的 X 服务器只给出黑屏");
        EXPECT_EQ(MakeGrabWindowCapture(&refusal), nullptr);
        EXPECT_EQ(refusal, "Wayland 会话不允许程序直接读取屏幕");

        const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture();
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->name(), "none");
        QSignalSpy finished(capture.get(), &ScreenCapture::snapshotFinished);
        ByteBuffer snapshot;
        capture->RequestSnapshot(snapshot);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).value<SnapshotResult>().reason, "没有 D-Bus 会话总线");
        qunsetenv(session.variable);
    }
    if (!bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    // A plain X server again: shared memory serves.
    EXPECT_NE(MakeXcbShmCapture(), nullptr);
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const quillorn::testsupport::XvfbDisplay xvfb(quillorn::kScreenWidth, quillorn::kScreenHeight,
                                                  "/dev/null");
    return quillorn::testsupport::RunTestsInX11Session(argc, argv, xvfb);
}
