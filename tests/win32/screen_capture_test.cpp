// The GDI snapshot of the X screen that Wine draws on: the snapshot format's header, and the
// pixels of the known picture on the screen, edges included.
#include "win32/screen_capture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillorn {
namespace {

std::uint32_t Read32(const ByteBuffer& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t Read16(const ByteBuffer& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Red, green and blue of the pixel at (x, y) from the top-left, for 24 and 32 bits a pixel.
std::uint32_t Pixel(const ByteBuffer& bmp, int x, int y) {
    const int width = static_cast<int>(Read32(bmp, 18));
    const int height = static_cast<int>(Read32(bmp, 22));
    const int bytesPerPixel = Read16(bmp, 28) / 8;
    const std::size_t stride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride +
                           static_cast<std::size_t>(x) * bytesPerPixel;
    return (bmp[at + 2] << 16) | (bmp[at + 1] << 8) | bmp[at];
}

TEST(ScreenCaptureTest, SnapshotIsABmpOfTheWholeScreen) {
    const ByteBuffer bmp = CaptureScreen();
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Read32(bmp, 2), bmp.size());
    EXPECT_EQ(Read32(bmp, 10), 54u);
    EXPECT_EQ(Read32(bmp, 14), 40u);
    EXPECT_EQ(Read32(bmp, 18), 320u);
    EXPECT_EQ(Read32(bmp, 22), 240u);
    EXPECT_EQ(Read16(bmp, 26), 1);
    const std::uint16_t depth = Read16(bmp, 28);
    EXPECT_TRUE(depth == 24 || depth == 32) << depth;
    EXPECT_EQ(Read32(bmp, 30), 0u);
    const std::uint32_t stride = (320 * depth + 31) / 32 * 4;
    EXPECT_EQ(Read32(bmp, 34), stride * 240);
    EXPECT_EQ(bmp.size(), 54 + stride * 240);
    for (const std::size_t field : {38u, 42u, 46u, 50u}) {
        EXPECT_EQ(Read32(bmp, field), 0u) << field;
    }
}

TEST(ScreenCaptureTest, PixelsAreTheScreensPicture) {
    const ByteBuffer bmp = CaptureScreen();
    ASSERT_EQ(bmp.size(), 54u + 320u * 240u * (Read16(bmp, 28) / 8u));
    struct Point {
        int x, y;
        std::uint32_t rgb;
    };
    // The rectangle spans (10, 20) to (109, 69); every edge is checked from both sides.
    const Point points[] = {
        {0, 0, 0x204060},   {319, 239, 0x204060}, {10, 20, 0xFF8000},  {9, 20, 0x204060},
        {10, 19, 0x204060}, {109, 69, 0xFF8000},  {110, 69, 0x204060}, {109, 70, 0x204060},
        {50, 40, 0xFF8000}, {200, 200, 0x204060},
    };
    for (const Point& p : points) {
        EXPECT_EQ(Pixel(bmp, p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace quillorn
