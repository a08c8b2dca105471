#include "capture/capture_window.h"
#include "capture/bitmap_crop.h"
#include "capture/detail/capture_canvas.h"
#include "capture/detail/grab_window_capture.h"
#include "capture/screen_capture.h"

#include "support/screen_pattern.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace quillorn {
namespace {

std::int32_t I32(const ByteBuffer& b, std::size_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[offset]) |
                                     static_cast<std::uint32_t>(b[offset + 1]) << 8 |
                                     static_cast<std::uint32_t>(b[offset + 2]) << 16 |
                                     static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

// Colour of pixel (x, y) from the top of a 32-bit bottom-up BMP.
QColor BmpPixel(const ByteBuffer& bmp, int x, int y) {
    const int width = I32(bmp, 18);
    const int height = I32(bmp, 22);
    const std::uint8_t* p = bmp.data() + 54 + static_cast<std::size_t>(height - 1 - y) * width * 4 +
                            static_cast<std::size_t>(x) * 4;
    return QColor(p[2], p[1], p[0]);
}

bool WaitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 3000) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

class CaptureWindowTest : public ::testing::Test {
protected:
    CaptureWindowTest() : m_window(MakeScreenCapture()) {
        m_mainWindow.resize(200, 100);
        m_mainWindow.show();
        connect();
    }

    void connect() {
        QObject::connect(&m_window, &CaptureWindow::selectionCompleted, &m_window,
                         [this](std::shared_ptr<const ByteBuffer> image) {
                             m_images.push_back(std::move(image));
                             m_mainVisibleAtEmit = m_mainWindow.isVisible();
                             m_captureVisibleAtEmit = m_window.isVisible();
                         });
    }

    void StartAndWaitShown() {
        QSignalSpy shown(&m_window, &CaptureWindow::captureShown);
        m_window.StartCapture(&m_mainWindow);
        EXPECT_FALSE(m_mainWindow.isVisible());
        ASSERT_TRUE(shown.wait(5000));
        ASSERT_TRUE(m_window.isVisible());
    }

    CaptureCanvas* canvas() { return m_window.canvas(); }
    qreal ratio() { return canvas()->devicePixelRatioF(); }
    QPoint Device(QPoint logical) {
        return {static_cast<int>(std::floor(logical.x() * ratio())),
                static_cast<int>(std::floor(logical.y() * ratio()))};
    }

    // The device pixels a drag between two canvas positions frames.
    QRect Selection(QPoint from, QPoint to) {
        const QPoint a = Device(from);
        const QPoint b(std::max(Device(to).x(), 0), std::max(Device(to).y(), 0));
        return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                std::abs(a.y() - b.y())};
    }

    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas(), (from + to) / 2);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }

    // What is on the screen for the capture window: its backing store, which partial repaints
    // update in place.
    QImage OnScreen() {
        return QGuiApplication::primaryScreen()
            ->grabWindow(m_window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Rendered() { return canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The offscreen platform grabs a window in logical pixels at a fractional scale, so what is
    // on the screen can be compared only at whole ones.
    bool OnScreenInDevicePixels() { return OnScreen().size() == Rendered().size(); }

    test::ScreenPattern m_screen;
    QWidget m_mainWindow;
    CaptureWindow m_window;
    std::vector<std::shared_ptr<const ByteBuffer>> m_images;
    bool m_mainVisibleAtEmit = true;
    bool m_captureVisibleAtEmit = false;
};

TEST_F(CaptureWindowTest, ShowsTheFrozenScreenFullScreenAfterTheWait) {
    QElapsedTimer elapsed;
    elapsed.start();
    StartAndWaitShown();
    EXPECT_GE(elapsed.elapsed(), 300);
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(ratio(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    EXPECT_EQ(m_window.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(canvas()->geometry(), m_window.rect());
    // One snapshot pixel per device pixel: the frozen screen looks exactly like the live one.
    const QImage pattern = m_screen.pattern().convertToFormat(QImage::Format_RGB32);
    QImage rendered = Rendered();
    rendered.setDevicePixelRatio(pattern.devicePixelRatio());
    EXPECT_EQ(rendered, pattern);
    if (!OnScreenInDevicePixels()) {
        GTEST_SKIP() << "the platform grabs the screen in logical pixels at this scale";
    }
    QImage onScreen = OnScreen();
    onScreen.setDevicePixelRatio(pattern.devicePixelRatio());
    EXPECT_EQ(onScreen, pattern);
}

TEST_F(CaptureWindowTest, WithoutAShownMainWindowCapturesAtOnceAndBringsNothingBack) {
    // Started from the desktop (a shortcut, another start of the program) the main window is
    // hidden: there is nothing to wait for, and it must stay hidden after the selection.
    m_mainWindow.hide();
    for (QWidget* main : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&m_mainWindow)}) {
        QSignalSpy shown(&m_window, &CaptureWindow::captureShown);
        m_window.StartCapture(main);
        // A zero timer: the snapshot is taken on the next turn of the event loop.
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window.isVisible());
        ASSERT_TRUE(shown.count() == 1 || shown.wait(5000));
        Drag({10, 10}, {50, 40});
        ASSERT_FALSE(m_images.empty());
        EXPECT_FALSE(m_images.back()->empty());
        EXPECT_FALSE(m_mainWindow.isVisible());
        EXPECT_FALSE(m_window.isVisible());
    }
}

TEST_F(CaptureWindowTest, SelectionIsTheNormalisedRectangleBetweenPressAndRelease) {
    const struct {
        const char* name;
        QPoint from;
        QPoint to;
    } drags[] = {
        {"down right", {40, 30}, {130, 95}},
        {"down left", {130, 30}, {41, 95}},
        {"up right", {40, 95}, {131, 31}},
        {"up left", {130, 95}, {40, 30}},
        {"beyond the top-left edge", {25, 15}, {-20, -30}},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        StartAndWaitShown();
        const std::size_t before = m_images.size();
        Drag(drag.from, drag.to);
        ASSERT_EQ(m_images.size(), before + 1);
        EXPECT_FALSE(m_mainVisibleAtEmit);
        EXPECT_TRUE(m_captureVisibleAtEmit);
        EXPECT_TRUE(m_mainWindow.isVisible());
        EXPECT_FALSE(m_window.isVisible());

        const QRect expected = Selection(drag.from, drag.to);
        const ByteBuffer& image = *m_images.back();
        EXPECT_EQ(image, CropBitmap(m_window.screenSnapshot(), expected.x(), expected.y(),
                                    expected.width(), expected.height()));
        ASSERT_GE(image.size(), 54U);
        EXPECT_EQ(I32(image, 18), expected.width());
        EXPECT_EQ(I32(image, 22), expected.height());
        EXPECT_EQ(BmpPixel(image, 0, 0), test::PatternColour(expected.left(), expected.top()));
        EXPECT_EQ(BmpPixel(image, expected.width() - 1, expected.height() - 1),
                  test::PatternColour(expected.right(), expected.bottom()));
    }
}

// From odd positions, which at 1.5 fall between device pixels: a 300 x 100 drag is exactly
// 300 x 100 times the scale, never a pixel more or less.
TEST_F(CaptureWindowTest, DragFramesExactlyItsSizeTimesTheScale) {
    StartAndWaitShown();
    Drag({41, 31}, {341, 131});
    ASSERT_EQ(m_images.size(), 1U);
    EXPECT_EQ(I32(*m_images.back(), 18), qRound(300 * ratio()));
    EXPECT_EQ(I32(*m_images.back(), 22), qRound(100 * ratio()));
    EXPECT_EQ(BmpPixel(*m_images.back(), 0, 0),
              test::PatternColour(Device({41, 31}).x(), Device({41, 31}).y()));
}

TEST_F(CaptureWindowTest, ClickWithoutMovementSelectsNothing) {
    StartAndWaitShown();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_EQ(m_images.size(), 1U);
    ASSERT_NE(m_images.back(), nullptr);
    EXPECT_TRUE(m_images.back()->empty());
    EXPECT_TRUE(m_mainWindow.isVisible());
    EXPECT_FALSE(m_window.isVisible());
}

TEST_F(CaptureWindowTest, RightButtonReleaseCancelsWithoutASelection) {
    StartAndWaitShown();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(canvas(), QPoint(70, 70));
    QTest::mousePress(canvas(), Qt::RightButton, {}, QPoint(70, 70));
    EXPECT_TRUE(m_window.isVisible()) << "a right press alone does nothing";
    QTest::mouseRelease(canvas(), Qt::RightButton, {}, QPoint(70, 70));
    EXPECT_TRUE(m_images.empty());
    EXPECT_TRUE(m_mainWindow.isVisible());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // The next capture starts without the cancelled drag: no band, and a release alone selects
    // nothing.
    StartAndWaitShown();
    EXPECT_TRUE(canvas()->bandRegion().isEmpty());
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(90, 90));
    ASSERT_EQ(m_images.size(), 1U);
    EXPECT_TRUE(m_images.back()->empty());
}

TEST_F(CaptureWindowTest, CanvasHoldsThePointerFromPressToRelease) {
    StartAndWaitShown();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QWidget::mouseGrabber(), canvas());
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(CaptureWindowTest, TwoCapturesInARowEachGiveTheirOwnSelection) {
    StartAndWaitShown();
    Drag({10, 10}, {50, 40});
    StartAndWaitShown();
    Drag({100, 60}, {60, 20});
    ASSERT_EQ(m_images.size(), 2U);
    EXPECT_EQ(I32(*m_images[0], 18), Device({50, 40}).x() - Device({10, 10}).x());
    EXPECT_EQ(BmpPixel(*m_images[1], 0, 0),
              test::PatternColour(Device({60, 20}).x(), Device({60, 20}).y()));
}

TEST_F(CaptureWindowTest, RubberBandInvertsGreenAndBlueAndKeepsRed) {
    StartAndWaitShown();
    const QPoint from(40, 30);
    const QPoint to(120, 90);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas(), to);
    const QRect selection = Selection(from, to);
    const QImage rendered = Rendered();

    const auto NotXorRed = [](QColor c) {
        return QColor(c.red(), 255 - c.green(), 255 - c.blue());
    };
    const struct {
        const char* name;
        QPoint pixel;
        bool onBand;
    } probes[] = {
        {"left edge", {selection.left(), selection.center().y()}, true},
        {"just outside the left edge", {selection.left() - 1, selection.center().y()}, true},
        {"top edge", {selection.center().x(), selection.top()}, true},
        {"bottom edge", {selection.center().x(), selection.bottom() + 1}, true},
        {"inside", {selection.center()}, false},
        {"outside", {selection.left() - 10, selection.top() - 10}, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        const QColor live = test::PatternColour(probe.pixel.x(), probe.pixel.y());
        EXPECT_EQ(rendered.pixelColor(probe.pixel), probe.onBand ? NotXorRed(live) : live);
    }
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
}

TEST_F(CaptureWindowTest, PointerMovesRepaintOnlyTheBandsAndLeaveTheScreenRight) {
    StartAndWaitShown();
    if (!OnScreenInDevicePixels()) {
        GTEST_SKIP() << "the platform grabs the screen in logical pixels at this scale";
    }
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(30, 30));
    for (const QPoint p : {QPoint(90, 80), QPoint(95, 83), QPoint(60, 120), QPoint(10, 5)}) {
        QTest::mouseMove(canvas(), p);
        // The band of the new rectangle only: the old one is gone from the screen.
        EXPECT_EQ(canvas()->bandRegion(), canvas()->BandAround(Selection({30, 30}, p)));
        EXPECT_TRUE(WaitUntil([this] { return OnScreen() == Rendered(); }))
            << p.x() << "," << p.y();
    }
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(10, 5));
}

// Narrow and wide bands are painted by different means; either way exactly the ring is inverted,
// the one-pixel outline around it is black or white against the pixel under it, the size readout
// stays in its rectangle and every other pixel is the frozen screen's.
TEST_F(CaptureWindowTest, RubberBandOfAnySizeInvertsExactlyItsRing) {
    const struct {
        const char* name;
        QPoint from;
        QPoint to;
    } drags[] = {
        {"small", {40, 30}, {120, 90}},
        {"wider and taller than a strip", {10, 12}, {390, 290}},
        {"thin", {50, 50}, {52, 250}},
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        StartAndWaitShown();
        QTest::mousePress(canvas(), Qt::LeftButton, {}, drag.from);
        QTest::mouseMove(canvas(), drag.to);
        QImage expected = m_screen.pattern();
        for (const QRect& r : canvas()->bandRegion()) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = expected.pixelColor(x, y);
                    expected.setPixelColor(x, y, QColor(c.red(), 255 - c.green(), 255 - c.blue()));
                }
            }
        }
        ASSERT_FALSE(canvas()->outlineRegion().isEmpty());
        for (const QRect& r : canvas()->outlineRegion()) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const bool light = qGray(expected.pixel(x, y)) >= 128;
                    expected.setPixel(x, y, light ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                }
            }
        }
        QImage rendered = Rendered();
        rendered.setDevicePixelRatio(expected.devicePixelRatio());
        // The readout's text is the font's; its plate is checked to be drawn, the rest exactly.
        const QRect readout = canvas()->sizeReadout().rect;
        ASSERT_FALSE(readout.isEmpty());
        int plate = 0;
        for (int y = readout.top(); y <= readout.bottom(); ++y) {
            for (int x = readout.left(); x <= readout.right(); ++x) {
                plate += rendered.pixel(x, y) != expected.pixel(x, y);
                rendered.setPixel(x, y, expected.pixel(x, y));
            }
        }
        EXPECT_GT(plate, readout.width() * readout.height() * 9 / 10);
        EXPECT_EQ(rendered, expected);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, drag.to);
    }
}

TEST_F(CaptureWindowTest, SizeReadoutGivesTheSelectionInDevicePixelsBesideThePointer) {
    const struct {
        const char* name;
        QPoint from;
        QPoint to;  // from the canvas's bottom-right pixel where toCorner
        bool toCorner;
    } drags[] = {
        {"down right", {41, 31}, {341, 131}, false},
        {"up left", {341, 131}, {41, 31}, false},
        {"into the bottom-right corner", {41, 31}, {0, 0}, true},
    };
    for (const auto& c : drags) {
        SCOPED_TRACE(c.name);
        StartAndWaitShown();
        auto drag = c;
        if (drag.toCorner) {
            drag.to += canvas()->rect().bottomRight();
        }
        EXPECT_TRUE(canvas()->sizeReadout().rect.isEmpty()) << "a readout before the drag";
        QTest::mousePress(canvas(), Qt::LeftButton, {}, drag.from);
        QTest::mouseMove(canvas(), drag.to);
        const QRect selection = Selection(drag.from, drag.to);
        const SizeReadout readout = canvas()->sizeReadout();
        EXPECT_EQ(readout.text,
                  QStringLiteral("%1 × %2").arg(selection.width()).arg(selection.height()));
        const QRect onCanvas(QPoint(), Rendered().size());
        EXPECT_TRUE(onCanvas.contains(readout.rect));
        // Beside the far corner, and off the band and what it frames while there is room.
        const QPoint corner(drag.to.x() > drag.from.x() ? selection.right() + 1 : selection.left(),
                            drag.to.y() > drag.from.y() ? selection.bottom() + 1 : selection.top());
        const QPoint pointer(std::min(corner.x(), onCanvas.right() + 1),
                             std::min(corner.y(), onCanvas.bottom() + 1));
        const int near = qCeil(40 * ratio());
        EXPECT_TRUE(readout.rect.adjusted(-near, -near, near, near).contains(pointer));
        if (onCanvas.adjusted(near, near, -near, -near).contains(pointer)) {
            EXPECT_FALSE(readout.rect.intersects(selection));
            EXPECT_TRUE((canvas()->bandRegion() + canvas()->outlineRegion())
                            .intersected(readout.rect)
                            .isEmpty());
        }
        // An arrow key changes the size, and the readout with it.
        QTest::keyClick(canvas(), drag.to.x() > drag.from.x() ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_EQ(canvas()->sizeReadout().text,
                  QStringLiteral("%1 × %2").arg(selection.width() - 1).arg(selection.height()));
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, drag.to);
    }
}

TEST_F(CaptureWindowTest, EscapeCancelsLikeARightButtonRelease) {
    StartAndWaitShown();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(canvas(), QPoint(70, 70));
    EXPECT_TRUE(canvas()->hasFocus());
    QTest::keyClick(canvas(), Qt::Key_Escape);
    EXPECT_TRUE(m_images.empty());
    EXPECT_TRUE(m_mainWindow.isVisible());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Without a drag too.
    StartAndWaitShown();
    QTest::keyClick(canvas(), Qt::Key_Escape);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_TRUE(m_images.empty());
}

TEST_F(CaptureWindowTest, ArrowKeysMoveTheFarCornerBySnapshotPixels) {
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QPoint move;  // of the far corner, in device pixels
    } cases[] = {
        {"right three, left one",
         {{Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Left, {}}},
         {2, 0}},
        {"down ten with Shift, up one",
         {{Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Up, {}}},
         {0, 9}},
        {"keys before the press are not kept", {}, {0, 0}},
    };
    // Keys outside a drag change nothing.
    StartAndWaitShown();
    QTest::keyClick(canvas(), Qt::Key_Right);
    QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(5, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartAndWaitShown();
        const QPoint from(41, 31);
        const QPoint to(121, 91);
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas(), to);
        for (const auto& [key, modifiers] : c.keys) {
            QTest::keyClick(canvas(), key, modifiers);
        }
        const QRect moved = Selection(from, to).adjusted(0, 0, c.move.x(), c.move.y());
        EXPECT_EQ(canvas()->bandRegion(), canvas()->BandAround(moved));
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
        ASSERT_FALSE(m_images.empty());
        EXPECT_EQ(*m_images.back(), CropBitmap(m_window.screenSnapshot(), moved.x(), moved.y(),
                                               moved.width(), moved.height()));
        EXPECT_EQ(I32(*m_images.back(), 18), moved.width());
        EXPECT_EQ(I32(*m_images.back(), 22), moved.height());
    }
}

// The black corner mark with a white edge inside the corner, so that it shows on black as on
// white; the hot spot is the mark's top-left pixel.
TEST_F(CaptureWindowTest, CanvasCursorIsTheCornerMarkWithALightEdgeAndItsHotSpotTopLeft) {
    const QCursor cursor = canvas()->cursor();
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
    const QImage bitmap = cursor.bitmap().toImage().convertToFormat(QImage::Format_Mono);
    const QImage mask = cursor.mask().toImage().convertToFormat(QImage::Format_Mono);
    ASSERT_EQ(bitmap.size(), QSize(32, 32));
    ASSERT_EQ(mask.size(), QSize(32, 32));
    const QColor set(Qt::black);
    const QColor clear(Qt::white);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool mark = x < 2 || y < 2;
            const bool edge = !mark && (x == 2 || y == 2);
            // Bitmap and mask set: black; mask alone: white; neither: transparent.
            ASSERT_EQ(bitmap.pixelColor(x, y), mark ? set : clear) << x << "," << y;
            ASSERT_EQ(mask.pixelColor(x, y), mark || edge ? set : clear) << x << "," << y;
        }
    }
}

// A window covering the primary screen with one picture, scaled to the screen's device pixels.
class ScreenPicture : public QWidget {
public:
    explicit ScreenPicture(const std::function<QRgb(int, int)>& colourAt)
        : QWidget(nullptr, Qt::FramelessWindowHint) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        m_picture = QImage(screen->geometry().size() * ratio, QImage::Format_RGB32);
        for (int y = 0; y < m_picture.height(); ++y) {
            for (int x = 0; x < m_picture.width(); ++x) {
                m_picture.setPixel(x, y, colourAt(x, y));
            }
        }
        m_picture.setDevicePixelRatio(ratio);
        setGeometry(screen->geometry());
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        QTest::qWait(20);
    }

    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

int Difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The red NOT-XOR band alone all but vanishes on mid-grey (#808080 becomes #7F7F7F); with its
// outline the frame is seen on every background, and the crop keeps the frozen screen's pixels.
TEST(CaptureBandBackgroundTest, FrameIsSeenOnEveryBackgroundAndTheCropIsUntouched) {
    std::uint32_t noise = 0x9E3779B9U;
    const struct {
        const char* name;
        std::function<QRgb(int, int)> colourAt;
    } backgrounds[] = {
        {"black", [](int, int) { return qRgb(0, 0, 0); }},
        {"mid-grey", [](int, int) { return qRgb(0x80, 0x80, 0x80); }},
        {"white", [](int, int) { return qRgb(0xFF, 0xFF, 0xFF); }},
        {"noise",
         [&noise](int, int) {
             noise ^= noise << 13;
             noise ^= noise >> 17;
             noise ^= noise << 5;
             return static_cast<QRgb>(0xFF000000U | (noise & 0xFFFFFFU));
         }},
    };
    for (const auto& background : backgrounds) {
        SCOPED_TRACE(background.name);
        ScreenPicture screen(background.colourAt);
        QWidget mainWindow;
        mainWindow.resize(200, 100);
        mainWindow.show();
        CaptureWindow window(MakeScreenCapture());
        std::shared_ptr<const ByteBuffer> image;
        QObject::connect(&window, &CaptureWindow::selectionCompleted, &window,
                         [&image](std::shared_ptr<const ByteBuffer> i) { image = std::move(i); });
        QSignalSpy shown(&window, &CaptureWindow::captureShown);
        window.StartCapture(&mainWindow);
        ASSERT_TRUE(shown.wait(5000));
        CaptureCanvas* canvas = window.canvas();
        const QPoint from(41, 31);
        const QPoint to(241, 171);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to);

        const QImage& picture = screen.picture();
        QImage grab = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage onScreen = QGuiApplication::primaryScreen()
                                    ->grabWindow(window.winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        // Where the platform grabs in device pixels, what is on the screen is what is checked.
        if (onScreen.size() == grab.size()) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return QGuiApplication::primaryScreen()
                               ->grabWindow(window.winId())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32) == grab;
                },
                3000));
        }
        const QRect selection = canvas->bandRegion().boundingRect().adjusted(
            qRound(canvas->devicePixelRatioF()), qRound(canvas->devicePixelRatioF()),
            -qRound(canvas->devicePixelRatioF()), -qRound(canvas->devicePixelRatioF()));
        ASSERT_EQ(canvas->outlineRegion(), canvas->OutlineAround(selection));
        // The band is still the red NOT-XOR band, pixel for pixel.
        int band = 0;
        for (const QRect& r : canvas->bandRegion()) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb under = picture.pixel(x, y);
                    ASSERT_EQ(grab.pixel(x, y),
                              qRgb(qRed(under), 255 - qGreen(under), 255 - qBlue(under)))
                        << x << "," << y;
                    ++band;
                }
            }
        }
        EXPECT_GT(band, 0);
        // Its outline differs clearly from each pixel it lies on, all the way round.
        for (const QRect& r : canvas->outlineRegion()) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    ASSERT_GE(Difference(grab.pixel(x, y), picture.pixel(x, y)), 128)
                        << x << "," << y;
                }
            }
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(I32(*image, 18), selection.width());
        ASSERT_EQ(I32(*image, 22), selection.height());
        // The crop's edge pixels lay under the band: they are the screen's own.
        for (const QPoint p : {QPoint(0, 0), QPoint(selection.width() - 1, selection.height() - 1),
                               QPoint(1, selection.height() / 2)}) {
            EXPECT_EQ(BmpPixel(*image, p.x(), p.y()).rgb(), picture.pixel(selection.topLeft() + p))
                << p.x() << "," << p.y();
        }
    }
}

// A back end that answers each request later from the event loop, as one that waits for another
// process does, with the next of its scripted results; a taken one holds the toolkit's grab.
class LateCapture final : public ScreenCapture {
public:
    explicit LateCapture(std::deque<SnapshotResult::Status> answers)
        : m_answers(std::move(answers)) {}

    std::string_view name() const override { return "late"; }
    ByteBuffer CaptureScreen() override { return {}; }
    void RequestSnapshot(ByteBuffer& snapshot) override {
        ++requests;
        QTimer::singleShot(100, this, [this, &snapshot] {
            const SnapshotResult::Status status = m_answers.front();
            m_answers.pop_front();
            if (status == SnapshotResult::Status::kTaken) {
                m_grab.CaptureScreenInto(snapshot);
                emit snapshotFinished(DesktopResult(snapshot, {}));
            } else {
                emit snapshotFinished({status, "门户出错", {}});
            }
        });
    }

    int requests = 0;

private:
    std::deque<SnapshotResult::Status> m_answers;
    GrabWindowCapture m_grab;
};

class CaptureWithoutPictureTest : public ::testing::Test {
protected:
    void Use(std::unique_ptr<ScreenCapture> backend) {
        m_window = std::make_unique<CaptureWindow>(std::move(backend));
        QObject::connect(m_window.get(), &CaptureWindow::selectionCompleted, m_window.get(),
                         [this](std::shared_ptr<const ByteBuffer> image) {
                             m_images.push_back(std::move(image));
                         });
        m_mainWindow.resize(200, 100);
        m_mainWindow.show();
    }

    test::ScreenPattern m_screen;
    QWidget m_mainWindow;
    std::unique_ptr<CaptureWindow> m_window;
    std::vector<std::shared_ptr<const ByteBuffer>> m_images;
};

TEST_F(CaptureWithoutPictureTest, NullBackEndSaysWhyOnTheCaptureWindow) {
    Use(MakeNullScreenCapture("没有 X 服务器"));
    QSignalSpy shown(m_window.get(), &CaptureWindow::captureShown);
    m_window->StartCapture(&m_mainWindow);
    ASSERT_TRUE(shown.wait(5000));
    ASSERT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->screenSnapshot().empty());
    QLabel* message = m_window->messageLabel();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("无法截取屏幕：没有 X 服务器"));
    EXPECT_TRUE(m_window->rect().contains(message->geometry()));
    EXPECT_EQ(message->geometry().center(), m_window->rect().center());

    // The window behaves as before: a drag, even across the message, selects nothing.
    QTest::mousePress(m_window->canvas(), Qt::LeftButton, {}, message->geometry().topLeft());
    QTest::mouseMove(m_window->canvas(), message->geometry().bottomRight() + QPoint(20, 20));
    QTest::mouseRelease(m_window->canvas(), Qt::LeftButton, {},
                        message->geometry().bottomRight() + QPoint(20, 20));
    ASSERT_EQ(m_images.size(), 1U);
    EXPECT_TRUE(m_images.back()->empty());
    EXPECT_TRUE(m_mainWindow.isVisible());
    EXPECT_FALSE(m_window->isVisible());
}

TEST_F(CaptureWithoutPictureTest, LateAnswersAreAwaitedAndEachShowsWhatItSays) {
    auto backend = std::make_unique<LateCapture>(std::deque{SnapshotResult::Status::kCancelled,
                                                            SnapshotResult::Status::kFailed,
                                                            SnapshotResult::Status::kTaken});
    LateCapture* late = backend.get();
    Use(std::move(backend));
    QSignalSpy shown(m_window.get(), &CaptureWindow::captureShown);

    // Declined: the main window comes back and the capture window never opens.
    m_window->StartCapture(&m_mainWindow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_mainWindow.isVisible(); }, 5000));
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(shown.count(), 0);

    // Failed: the reason is shown.
    m_window->StartCapture(&m_mainWindow);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(m_window->messageLabel()->text(), QStringLiteral("无法截取屏幕：门户出错"));
    EXPECT_TRUE(m_window->messageLabel()->isVisible());
    QTest::mouseClick(m_window->canvas(), Qt::RightButton, {}, QPoint(5, 5));

    // Taken: a second click while the answer is awaited starts nothing, and the picture shows
    // without the old message.
    m_window->StartCapture(&m_mainWindow);
    QTest::qWait(350);
    m_window->StartCapture(&m_mainWindow);
    EXPECT_FALSE(m_window->isVisible()) << "shown before the answer came";
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(late->requests, 3);
    EXPECT_FALSE(m_window->messageLabel()->isVisible());
    EXPECT_FALSE(m_window->screenSnapshot().empty());
    QTest::mousePress(m_window->canvas(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(m_window->canvas(), QPoint(30, 20));
    QTest::mouseRelease(m_window->canvas(), Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_EQ(m_images.size(), 1U);
    EXPECT_FALSE(m_images.back()->empty());
}

}  // namespace
}  // namespace quillorn
