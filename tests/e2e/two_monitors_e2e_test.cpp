// The real program on an X screen shown as two monitors side by side, the second lower and
// smaller, with a known picture on the root window: the frozen screen covers both monitors with
// the snapshot, and a region framed on the second monitor, or across both, shows exactly its
// pixels in the picture box.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e_test.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;

constexpr QRect kCaptureButton(306, 240, 39, 27);

// The primary monitor takes the designed layout whole; the second starts lower, so that a strip
// of the X screen above it belongs to no monitor.
constexpr QRect kPrimary(0, 0, 1280, 800);
constexpr QRect kSecond(1280, 200, 800, 600);
constexpr QSize kRoot(2080, 800);

// Every pixel differs from its neighbours and from every other pixel of the X screen; `variant`
// gives a second picture with no pixel in common with the first.
QImage UniquePattern(int variant) {
    QImage image(kRoot, QImage::Format_RGB32);
    for (int y = 0; y < kRoot.height(); ++y) {
        for (int x = 0; x < kRoot.width(); ++x) {
            image.setPixel(
                x, y,
                qRgb(x & 0xFF, y & 0xFF,
                     (0x11 + (x >> 8) * 0x10 + (y >> 8) * 0x50 + variant * 0x08) & 0xFF));
        }
    }
    return image;
}

// Pixels of `area` on the screen that differ from the picture.
int Mismatches(const QImage& screen, const QImage& picture, const QRect& area) {
    int mismatches = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            mismatches += screen.pixel(x, y) != picture.pixel(x, y);
        }
    }
    return mismatches;
}

class TwoMonitorsE2eTest : public E2eTest {
protected:
    std::vector<XvfbDisplay::Monitor> Monitors() const override {
        return {{kPrimary.x(), kPrimary.y(), kPrimary.width(), kPrimary.height()},
                {kSecond.x(), kSecond.y(), kSecond.width(), kSecond.height()}};
    }

    // Clicks "截图" and waits for the frozen screen over both monitors.
    bool StartCapture(const VisibleWindow& main) {
        if (!desktop().Click(ControlOnScreen(main.geometry, kCaptureButton).center())) {
            return false;
        }
        for (const QRect& monitor : {kPrimary, kSecond}) {
            if (!desktop().WaitForWindow(
                    "quillorn", [&](const VisibleWindow& w) { return w.geometry == monitor; },
                    10s)) {
                ADD_FAILURE() << "no frozen screen over the monitor at " << monitor.x() << ","
                              << monitor.y();
                return false;
            }
        }
        return true;
    }

    // Drags from one corner to the other, and waits until the picture box shows exactly the
    // framed pixels of the picture.
    void FrameAndCompare(const QImage& picture, QPoint from, QPoint to) {
        ASSERT_TRUE(desktop().Drag(from, to));
        const auto back = program().WaitForMainWindow(desktop(), 10s);
        ASSERT_TRUE(back.has_value()) << "the main window did not come back";
        const QRect framed(std::min(from.x(), to.x()), std::min(from.y(), to.y()),
                           std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
        ExpectPictureBoxShows(back->geometry, picture, framed);
    }
};

// While the screen is frozen the root window changes: each monitor still shows the snapshot,
// pixel for pixel, while the strip that belongs to no monitor shows the change.
TEST_F(TwoMonitorsE2eTest, FrozenScreenCoversEveryMonitorWithTheSnapshot) {
    const QImage before = UniquePattern(0);
    ASSERT_TRUE(desktop().SetRootPicture(before));
    ASSERT_TRUE(program().Start());
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    ASSERT_TRUE(kPrimary.contains(main->geometry)) << "the main window is not on the primary";
    ASSERT_TRUE(StartCapture(*main));

    // SetRootPicture checks a corner that the frozen screen covers: the strip that
    // belongs to no monitor shows whether the root window changed.
    const QImage after = UniquePattern(1);
    desktop().SetRootPicture(after);
    const QRect noMonitor(kSecond.x(), 0, kSecond.width(), kSecond.y());
    QImage screen;
    int covered = -1;
    for (int attempt = 0; attempt < 50 && covered != 0; ++attempt) {
        screen = desktop().GrabScreen();
        ASSERT_FALSE(screen.isNull());
        covered = Mismatches(screen, before, kPrimary) + Mismatches(screen, before, kSecond);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(covered, 0) << "pixels of the monitors that differ from the snapshot";
    EXPECT_EQ(Mismatches(screen, after, noMonitor), 0);
}

TEST_F(TwoMonitorsE2eTest, SelectionOnEitherMonitorOrAcrossBothShowsExactlyTheFramedPixels) {
    const QImage picture = UniquePattern(0);
    ASSERT_TRUE(desktop().SetRootPicture(picture));
    ASSERT_TRUE(program().Start());
    const struct {
        const char* name;
        QPoint from;
        QPoint to;
    } selections[] = {
        {"second monitor", kSecond.topLeft() + QPoint(101, 51),
         kSecond.topLeft() + QPoint(341, 211)},
        // Started on the second monitor and ended on the primary, up and to the left.
        {"across both", kSecond.topLeft() + QPoint(150, 260),
         kSecond.topLeft() + QPoint(-150, 110)},
        {"primary", QPoint(700, 600), QPoint(940, 760)},
    };
    for (const auto& s : selections) {
        SCOPED_TRACE(s.name);
        const auto main = program().WaitForMainWindow(desktop(), 30s);
        ASSERT_TRUE(main.has_value()) << "the main window is not shown";
        ASSERT_TRUE(StartCapture(*main));
        FrameAndCompare(picture, s.from, s.to);
    }
}

// Mid-drag from the primary into the second monitor, the band's top and bottom sides are seen on
// both monitors: just inside each side every pixel is the red NOT-XOR of the picture.
TEST_F(TwoMonitorsE2eTest, BandOfADragAcrossBothMonitorsIsSeenOnBoth) {
    const QImage picture = UniquePattern(0);
    ASSERT_TRUE(desktop().SetRootPicture(picture));
    ASSERT_TRUE(program().Start());
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    ASSERT_TRUE(StartCapture(*main));
    const QRect selection(QPoint(1000, 300), QPoint(1599, 499));
    ASSERT_TRUE(desktop().MouseMove(selection.topLeft()));
    ASSERT_TRUE(desktop().MouseDown());
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(desktop().MouseMove(
            selection.topLeft() +
            (selection.bottomRight() + QPoint(1, 1) - selection.topLeft()) * step / 8));
    }
    const auto notXorRed = [](QRgb c) { return qRgb(qRed(c), 255 - qGreen(c), 255 - qBlue(c)); };
    int unseen = -1;
    for (int attempt = 0; attempt < 50 && unseen != 0; ++attempt) {
        const QImage screen = desktop().GrabScreen();
        ASSERT_FALSE(screen.isNull());
        unseen = 0;
        for (int x = selection.left() + 4; x < selection.right() - 4; ++x) {
            for (const int y : {selection.top(), selection.bottom()}) {
                unseen += screen.pixel(x, y) != notXorRed(picture.pixel(x, y));
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(unseen, 0) << "pixels along the band's sides that are not the band";
    ASSERT_TRUE(desktop().MouseUp());
    EXPECT_TRUE(program().WaitForMainWindow(desktop(), 10s).has_value());
}

}  // namespace
}  // namespace quillorn::e2e
