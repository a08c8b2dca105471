#include "capture/detail/grab_window_capture.h"
#include "capture/detail/snapshot_bitmap.h"
#include "capture/screen_capture.h"

#include "support/screen_pattern.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillorn {
namespace {

std::uint32_t U32(const ByteBuffer& b, std::size_t offset) {
    return static_cast<std::uint32_t>(b[offset]) | static_cast<std::uint32_t>(b[offset + 1]) << 8 |
           static_cast<std::uint32_t>(b[offset + 2]) << 16 |
           static_cast<std::uint32_t>(b[offset + 3]) << 24;
}

std::uint16_t U16(const ByteBuffer& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b[offset] | b[offset + 1] << 8);
}

TEST(ScreenCaptureTest, SnapshotIsABottomUp32BitBitmapOfTheScreenInDevicePixels) {
    test::ScreenPattern screenPattern;
    const QImage grabbed =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    const int width = screenPattern.pattern().width();
    const int height = screenPattern.pattern().height();
    ASSERT_EQ(grabbed.size(), QSize(width, height));

    const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture();
    ASSERT_NE(capture, nullptr);
    const ByteBuffer bmp = capture->CaptureScreen();
    const std::uint32_t imageSize =
        static_cast<std::uint32_t>(width) * 4 * static_cast<std::uint32_t>(height);
    ASSERT_EQ(bmp.size(), 54 + imageSize);

    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    const struct {
        std::size_t offset;
        int size;
        std::uint32_t value;
    } fields[] = {
        {2, 4, 54 + imageSize},
        {6, 4, 0},
        {10, 4, 54},
        {14, 4, 40},
        {18, 4, static_cast<std::uint32_t>(width)},
        {22, 4, static_cast<std::uint32_t>(height)},
        {26, 2, 1},
        {28, 2, 32},
        {30, 4, 0},
        {34, 4, imageSize},
        {38, 4, 0},
        {42, 4, 0},
        {46, 4, 0},
        {50, 4, 0},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(f.size == 4 ? U32(bmp, f.offset) : U16(bmp, f.offset), f.value)
            << "offset " << f.offset;
    }

    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* stored = bmp.data() + 54 + stride * static_cast<std::size_t>(row);
        ASSERT_EQ(std::memcmp(stored, grabbed.constScanLine(height - 1 - row), stride), 0)
            << "stored row " << row;
    }
    // And the rows hold the screen's colours as blue, green, red.
    const std::uint8_t* topLeft = bmp.data() + 54 + stride * static_cast<std::size_t>(height - 1);
    const QColor expected = test::PatternColour(7, 0);
    EXPECT_EQ(topLeft[28], expected.blue());
    EXPECT_EQ(topLeft[29], expected.green());
    EXPECT_EQ(topLeft[30], expected.red());
}

TEST(ScreenCaptureTest, SnapshotFromImageConvertsOtherFormatsAndRefusesNullImages) {
    EXPECT_TRUE(SnapshotFromImage(QImage()).empty());
    QImage rgb888(3, 2, QImage::Format_RGB888);
    rgb888.fill(QColor(1, 2, 3));
    rgb888.setPixelColor(0, 0, QColor(9, 8, 7));
    const ByteBuffer bmp = SnapshotFromImage(rgb888);
    ASSERT_EQ(bmp.size(), 54U + 3 * 4 * 2);
    // Stored row 1 is the top row: its first pixel in blue, green, red order.
    EXPECT_EQ(bmp[54 + 12], 7);
    EXPECT_EQ(bmp[54 + 13], 8);
    EXPECT_EQ(bmp[54 + 14], 9);
    EXPECT_EQ(bmp[54], 3);
    EXPECT_EQ(bmp[55], 2);
    EXPECT_EQ(bmp[56], 1);
}

}  // namespace
}  // namespace quillorn
