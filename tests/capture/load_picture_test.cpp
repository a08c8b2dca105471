#include "capture/load_picture.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/bmp_builder.h"

namespace quillorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A bottom-up BMP the way the crop writes it: image-size field 0, colour table only at 8 bits.
// Pixel (x, y) from the top has blue x*10, green y*10, red 200 (palette index x + 4*y at 8 bits).
Bytes MakeCropBitmap(int width, int height, int bitsPerPixel) {
    const std::size_t offset = bitsPerPixel == 8 ? 1078 : 54;
    const std::size_t stride = testsupport::Stride(width, bitsPerPixel);
    Bytes bmp = testsupport::BitmapWithHeaders(width, height, bitsPerPixel, 0, false);
    if (bitsPerPixel == 8) {
        for (int i = 0; i < 256; ++i) {
            const std::size_t entry = 54 + 4 * static_cast<std::size_t>(i);
            bmp[entry] = static_cast<std::uint8_t>((i % 4) * 10);
            bmp[entry + 1] = static_cast<std::uint8_t>((i / 4) * 10);
            bmp[entry + 2] = 200;
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.data() + offset + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 8) {
                row[x] = static_cast<std::uint8_t>(x + 4 * y);
                continue;
            }
            const int bytes = bitsPerPixel / 8;
            row[bytes * x] = static_cast<std::uint8_t>(x * 10);
            row[bytes * x + 1] = static_cast<std::uint8_t>(y * 10);
            row[bytes * x + 2] = 200;
        }
    }
    return bmp;
}

// An icon file laid out like the program's own: one 32x32 image at 8 bits with a 256-entry
// colour table and a 1-bit mask (2,238 bytes).
Bytes MakeIcon32() {
    constexpr std::size_t kImageSize = 40 + 1024 + 32 * 32 + 32 * 4;
    Bytes ico(22 + kImageSize, 0);
    testsupport::Put(ico, 2, 1, 2);  // type: icon
    testsupport::Put(ico, 4, 1, 2);  // one image
    ico[6] = 32;
    ico[7] = 32;
    testsupport::Put(ico, 14, static_cast<std::uint32_t>(kImageSize), 4);
    testsupport::Put(ico, 18, 22, 4);
    testsupport::Put(ico, 22, 40, 4);
    testsupport::Put(ico, 26, 32, 4);
    testsupport::Put(ico, 30, 64, 4);  // colour and mask halves
    testsupport::Put(ico, 34, 1, 2);
    testsupport::Put(ico, 36, 8, 2);
    testsupport::Put(ico, 22 + 40 + 4 * 1 + 2, 255, 1);  // entry 1: red
    for (std::size_t i = 0; i < 32 * 32; ++i) {
        ico[22 + 40 + 1024 + i] = 1;
    }
    return ico;
}

Bytes Encode(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(data.begin(), data.end());
}

TEST(LoadPictureTest, GivesNoneForInputThatIsNoBitmapOrIcon) {
    const Bytes bmp = MakeCropBitmap(4, 4, 32);
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
        "<rect width='10' height='10' fill='red'/></svg>";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', 0, 1, 2}},
        {"header only", Bytes(bmp.begin(), bmp.begin() + 20)},
        {"vector drawing", Bytes(svg.begin(), svg.end())},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(LoadPicture(c.bytes).has_value()) << c.name;
    }
}

TEST(LoadPictureTest, DecodesCropBitmapsWithoutImageSizeAtEveryDepth) {
    for (int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        const Bytes bmp = MakeCropBitmap(3, 2, bits);
        const std::optional<Picture> picture = LoadPicture(bmp);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->kind, Picture::Kind::Bitmap);
        EXPECT_EQ(picture->bitmap.size(), QSize(3, 2));
        // Top row first in the image although stored last in the file.
        EXPECT_EQ(picture->bitmap.pixelColor(2, 0), QColor(200, 0, 20));
        EXPECT_EQ(picture->bitmap.pixelColor(1, 1), QColor(200, 10, 10));
    }
}

TEST(LoadPictureTest, DecodesTheIconFileAsA32x32Icon) {
    const Bytes ico = MakeIcon32();
    ASSERT_EQ(ico.size(), 2238U);
    const std::optional<Picture> picture = LoadPicture(ico);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->kind, Picture::Kind::Icon);
    ASSERT_FALSE(picture->icon.isNull());
    EXPECT_TRUE(picture->icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_EQ(picture->icon.pixmap(32, 32).toImage().pixelColor(5, 5), QColor(255, 0, 0));
}

TEST(LoadPictureTest, DecodesOtherRasterFilesAsBitmaps) {
    QImage image(5, 7, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const std::optional<Picture> picture = LoadPicture(Encode(image, format));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->kind, Picture::Kind::Bitmap);
        EXPECT_EQ(picture->bitmap.size(), QSize(5, 7));
        EXPECT_EQ(picture->bitmap.pixelColor(4, 6), QColor(10, 20, 30));
    }
}

TEST(LoadPictureTest, ResultOutlivesTheInputBytes) {
    std::optional<Picture> picture;
    {
        Bytes bmp = MakeCropBitmap(2, 2, 24);
        picture = LoadPicture(bmp);
        std::fill(bmp.begin(), bmp.end(), 0);
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->bitmap.pixelColor(0, 0), QColor(200, 0, 0));
}

}  // namespace
}  // namespace quillorn
