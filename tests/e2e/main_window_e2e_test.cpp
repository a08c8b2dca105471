#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "e2e_test.h"

namespace quillorn::e2e {
namespace {

using namespace std::chrono_literals;

constexpr QRect kClientArea(0, 0, 600, 292);
constexpr QRect kCaptureButton(306, 240, 39, 27);

// A picture in which every pixel of the screen differs from its neighbours and from every other
// pixel, so that a region shifted by one pixel or mirrored never compares equal.
QImage UniquePattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb(x & 0xFF, y & 0xFF, 0x11 + (x >> 8) * 0x10 + (y >> 8) * 0x50));
        }
    }
    return image;
}

class MainWindowE2eTest : public E2eTest {};

TEST_F(MainWindowE2eTest, CaptureShowsExactlyTheFramedPixelsInThePictureBox) {
    const QImage pattern = UniquePattern(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(desktop().SetRootPicture(pattern));
    ASSERT_TRUE(program().Start());
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    // The window's size proves that the harness maps dialog units as the program does.
    ASSERT_EQ(main->geometry.size(), ControlOnScreen(QRect(), kClientArea).size());

    ASSERT_TRUE(desktop().Click(ControlOnScreen(main->geometry, kCaptureButton).center()));
    const auto capture = WaitForFrozenScreen();
    ASSERT_TRUE(capture.has_value()) << "the capture window did not appear";

    const QPoint from(100, 120);
    const QPoint to(300, 260);
    ASSERT_TRUE(desktop().Drag(from, to));
    const auto back = program().WaitForMainWindow(desktop(), 10s);
    ASSERT_TRUE(back.has_value()) << "the main window did not come back";

    ExpectPictureBoxShows(back->geometry, pattern,
                          QRect(from.x(), from.y(), to.x() - from.x(), to.y() - from.y()));
}

int Difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Where the frame of `selection` cannot be seen on the screen: a place along one of its sides
// where no pixel within two of the edge differs clearly from the background, or the pixel just
// inside the edge is not the red NOT-XOR of the background. Empty when it is seen all round.
std::string UnseenFrame(const QImage& screen, const QImage& background, const QRect& selection) {
    const auto notXorRed = [](QRgb c) { return qRgb(qRed(c), 255 - qGreen(c), 255 - qBlue(c)); };
    // Each side as its first pixel inside the selection and the step outwards across it.
    const struct {
        const char* name;
        QPoint first;
        QPoint along;
        QPoint out;
        int length;
    } sides[] = {
        {"left", selection.topLeft(), {0, 1}, {-1, 0}, selection.height()},
        {"right", selection.topRight(), {0, 1}, {1, 0}, selection.height()},
        {"top", selection.topLeft(), {1, 0}, {0, -1}, selection.width()},
        {"bottom", selection.bottomLeft(), {1, 0}, {0, 1}, selection.width()},
    };
    for (const auto& side : sides) {
        for (int i = 0; i < side.length; ++i) {
            const QPoint inner = side.first + side.along * i;
            if (screen.pixel(inner) != notXorRed(background.pixel(inner))) {
                return std::string(side.name) + " band at " + std::to_string(i);
            }
            bool seen = false;
            for (int d = -1; d <= 2 && !seen; ++d) {
                const QPoint p = inner + side.out * d;
                seen = Difference(screen.pixel(p), background.pixel(p)) >= 128;
            }
            if (!seen) {
                return std::string(side.name) + " side at " + std::to_string(i);
            }
        }
    }
    return {};
}

// Mid-drag, on black, mid-grey (where NOT-XOR with red barely changes a pixel), white and noise,
// the frame is seen all round on the screen itself.
TEST_F(MainWindowE2eTest, RubberBandIsSeenMidDragOnEveryBackground) {
    std::uint32_t noise = 0x2545F491U;
    const struct {
        const char* name;
        bool noise;
        QRgb colour;
    } backgrounds[] = {
        {"black", false, qRgb(0, 0, 0)},
        {"mid-grey", false, qRgb(0x80, 0x80, 0x80)},
        {"white", false, qRgb(0xFF, 0xFF, 0xFF)},
        {"noise", true, 0},
    };
    ASSERT_TRUE(program().Start());
    for (const auto& background : backgrounds) {
        SCOPED_TRACE(background.name);
        QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
        picture.fill(background.colour);
        if (background.noise) {
            for (int y = 0; y < kScreenHeight; ++y) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    picture.setPixel(x, y, 0xFF000000U | (noise & 0xFFFFFFU));
                }
            }
        }
        ASSERT_TRUE(desktop().SetRootPicture(picture));
        const auto main = program().WaitForMainWindow(desktop(), 30s);
        ASSERT_TRUE(main.has_value()) << "the main window is not shown";
        ASSERT_TRUE(desktop().Click(ControlOnScreen(main->geometry, kCaptureButton).center()));
        ASSERT_TRUE(WaitForFrozenScreen().has_value()) << "the capture window did not appear";

        const QPoint from(101, 121);
        const QPoint to(341, 301);
        ASSERT_TRUE(desktop().MouseMove(from));
        ASSERT_TRUE(desktop().MouseDown(1));
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(desktop().MouseMove(from + (to - from) * step / 4));
        }
        const QRect selection(from, to - QPoint(1, 1));
        std::string unseen = "no screen";
        for (int attempt = 0; attempt < 50 && !unseen.empty(); ++attempt) {
            const QImage screen = desktop().GrabScreen();
            ASSERT_FALSE(screen.isNull());
            unseen = UnseenFrame(screen, picture, selection);
            if (!unseen.empty()) {
                std::this_thread::sleep_for(100ms);
            }
        }
        EXPECT_EQ(unseen, "");
        // The selection ends and the main window comes back for the next background.
        ASSERT_TRUE(desktop().MouseUp(1));
    }
}

TEST_F(MainWindowE2eTest, CloseRequestEndsTheProgramWithoutWritingSettings) {
    ASSERT_TRUE(program().Start());
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    const auto exitCode = program().Close(desktop(), main->id, 5s);
    ASSERT_TRUE(exitCode.has_value()) << "the program is still running";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(program().settingsFile()));
}

// A screen smaller than the window's designed layout (about 1050 x 510 pixels here): the window
// comes up whole on it, smaller, and its buttons work where they are drawn.
class SmallScreenE2eTest : public E2eTest {
protected:
    QSize ScreenSize() const override { return QSize(800, 480); }
};

TEST_F(SmallScreenE2eTest, WindowFitsTheScreenAndItsButtonsWork) {
    ASSERT_TRUE(program().Start());
    const auto main = program().WaitForMainWindow(desktop(), 30s);
    ASSERT_TRUE(main.has_value()) << "the main window did not appear";
    const QRect screen(QPoint(0, 0), ScreenSize());
    const QSize designed = ControlOnScreen(QRect(), kClientArea).size();
    ASSERT_GT(designed.width(), screen.width()) << "the screen is not smaller than the window";
    EXPECT_TRUE(screen.contains(main->geometry))
        << main->geometry.width() << "x" << main->geometry.height() << " at " << main->geometry.x()
        << "," << main->geometry.y();

    // The layout is the template's, scaled alike in both directions.
    const double scale = static_cast<double>(main->geometry.width()) / designed.width();
    EXPECT_NEAR(static_cast<double>(main->geometry.height()) / designed.height(), scale, 0.03);
    const QRect button = ControlOnScreen(QRect(), kCaptureButton);
    const QPoint centre =
        main->geometry.topLeft() + QPoint(static_cast<int>(button.center().x() * scale),
                                          static_cast<int>(button.center().y() * scale));
    ASSERT_TRUE(desktop().Click(centre));
    const auto capture = desktop().WaitForWindow(
        "quillorn", [&](const VisibleWindow& w) { return w.geometry == screen; }, 10s);
    EXPECT_TRUE(capture.has_value()) << "the capture button did not start a capture";
}

}  // namespace
}  // namespace quillorn::e2e
