#include "capture/bitmap_crop.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstring>
#include <vector>

#include "support/bmp_builder.h"

namespace quillorn {
namespace {

using testsupport::Field;
using testsupport::MakeBitmap;
using testsupport::Put;
using testsupport::Stride;

struct Geometry {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t fileSize;
    std::uint32_t dataOffset;
};

void ExpectHeaders(const ByteBuffer& crop, const Geometry& g, int depth) {
    ASSERT_GE(crop.size(), 54U);
    EXPECT_EQ(crop[0], 'B');
    EXPECT_EQ(crop[1], 'M');
    EXPECT_EQ(Field(crop, 2, 4), g.fileSize);
    EXPECT_EQ(crop.size(), g.fileSize);
    EXPECT_EQ(Field(crop, 6, 4), 0U);
    EXPECT_EQ(Field(crop, 10, 4), g.dataOffset);
    EXPECT_EQ(Field(crop, 14, 4), 40U);
    EXPECT_EQ(Field(crop, 18, 4), g.width);
    EXPECT_EQ(Field(crop, 22, 4), g.height);
    EXPECT_EQ(Field(crop, 26, 2), 1U);
    EXPECT_EQ(Field(crop, 28, 2), static_cast<std::uint32_t>(depth));
    for (const std::size_t zeroField : {30, 34, 38, 42, 46, 50}) {
        EXPECT_EQ(Field(crop, zeroField, 4), 0U) << "field at " << zeroField;
    }
}

void ExpectRows(const ByteBuffer& crop, const ByteBuffer& source, std::size_t dataOffset,
                std::size_t start, std::size_t sourceStride, std::size_t resultStride,
                std::size_t rows) {
    for (std::size_t i = 0; i < rows; ++i) {
        const auto from =
            source.begin() + static_cast<std::ptrdiff_t>(dataOffset + start + i * sourceStride);
        const auto to = crop.begin() + static_cast<std::ptrdiff_t>(dataOffset + i * resultStride);
        ASSERT_TRUE(std::equal(to, to + static_cast<std::ptrdiff_t>(resultStride), from))
            << "row " << i;
    }
}

TEST(CropBitmapTest, WorkedExample32Bits) {
    const ByteBuffer source = MakeBitmap(1920, 1080, 32);
    const ByteBuffer crop = CropBitmap(source, 100, 200, 300, 50);
    ExpectHeaders(crop, {300, 50, 60054, 54}, 32);
    ASSERT_TRUE(
        std::equal(crop.begin() + 54, crop.begin() + 54 + 1200, source.begin() + 54 + 6374800));
    ExpectRows(crop, source, 54, 6374800, 7680, 1200, 50);
}

TEST(CropBitmapTest, WorkedExample24Bits) {
    const ByteBuffer source = MakeBitmap(1366, 768, 24);
    const ByteBuffer crop = CropBitmap(source, 5, 7, 3, 2);
    ExpectHeaders(crop, {3, 2, 78, 54}, 24);
    // 9 pixel bytes and the 3 source bytes after them, in each of the two rows.
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_EQ(crop[54 + i * 12 + k], source[54 + 3111915 + i * 4100 + k])
                << "row " << i << ", byte " << k;
        }
    }
}

TEST(CropBitmapTest, WholeImageKeepsThePixelsAndDropsTheImageSize) {
    const ByteBuffer source = MakeBitmap(64, 48, 32);
    const ByteBuffer crop = CropBitmap(source, 0, 0, 64, 48);
    ExpectHeaders(crop, {64, 48, static_cast<std::uint32_t>(source.size()), 54}, 32);
    EXPECT_TRUE(std::equal(crop.begin() + 54, crop.end(), source.begin() + 54));
}

TEST(CropBitmapTest, EightBitsCarryTheColourTable) {
    const ByteBuffer source = MakeBitmap(37, 20, 8);
    const ByteBuffer crop = CropBitmap(source, 3, 4, 10, 5);
    const std::size_t resultStride = Stride(10, 8);
    ExpectHeaders(crop, {10, 5, static_cast<std::uint32_t>(1078 + resultStride * 5), 1078}, 8);
    EXPECT_TRUE(std::equal(crop.begin() + 54, crop.begin() + 1078, source.begin() + 54));
    ExpectRows(crop, source, 1078, Stride(37, 8) * (20 - 5 - 4) + 3, Stride(37, 8), resultStride,
               5);
}

TEST(CropBitmapTest, SixteenBits) {
    const ByteBuffer source = MakeBitmap(33, 9, 16);
    const ByteBuffer crop = CropBitmap(source, 1, 2, 5, 3);
    const std::size_t resultStride = Stride(5, 16);  // 10 pixel bytes and 2 that follow
    ExpectHeaders(crop, {5, 3, static_cast<std::uint32_t>(54 + resultStride * 3), 54}, 16);
    ExpectRows(crop, source, 54, Stride(33, 16) * (9 - 3 - 2) + 2, Stride(33, 16), resultStride, 3);
}

struct ClipCase {
    const char* what;
    std::int32_t x, y, width, height;
    std::uint32_t clippedWidth, clippedHeight;
    std::int64_t left, top;  // where the result's top-left pixel comes from
};

TEST(CropBitmapTest, Clipping) {
    const ByteBuffer source = MakeBitmap(1920, 30, 32);
    const ClipCase cases[] = {
        {"past the right edge", 1900, 0, 100, 10, 20, 10, 1900, 0},
        {"past the bottom edge", 0, 25, 10, 100, 10, 5, 0, 25},
        {"past both edges", 1919, 29, 5, 5, 1, 1, 1919, 29},
        {"negative x keeps the width", -10, 3, 50, 4, 50, 4, 0, 3},
        {"negative y keeps the height", 7, -5, 4, 6, 4, 6, 7, 0},
        {"both negative and past the edges", -1, -1, 5000, 5000, 1920, 30, 0, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteBuffer crop = CropBitmap(source, c.x, c.y, c.width, c.height);
        const std::size_t resultStride = c.clippedWidth * 4;
        ExpectHeaders(crop,
                      {c.clippedWidth, c.clippedHeight,
                       static_cast<std::uint32_t>(54 + resultStride * c.clippedHeight), 54},
                      32);
        const std::size_t start = 7680 * static_cast<std::size_t>(30 - c.clippedHeight - c.top) +
                                  static_cast<std::size_t>(c.left) * 4;
        ExpectRows(crop, source, 54, start, 7680, resultStride, c.clippedHeight);
    }
}

// The top row of the rectangle is the last row stored; the bytes after its pixels lie beyond the
// end of a source without row padding and come out as zero.
TEST(CropBitmapTest, BytesBeyondTheSourceAreZero) {
    const ByteBuffer source = MakeBitmap(4, 3, 24);  // 12-byte rows, no padding
    const ByteBuffer crop = CropBitmap(source, 3, 0, 1, 1);
    ExpectHeaders(crop, {1, 1, 58, 54}, 24);
    EXPECT_EQ(crop[54], source[source.size() - 3]);
    EXPECT_EQ(crop[55], source[source.size() - 2]);
    EXPECT_EQ(crop[56], source[source.size() - 1]);
    EXPECT_EQ(crop[57], 0);
}

ByteBuffer WithField(ByteBuffer bmp, std::size_t offset, std::uint32_t value, std::size_t size) {
    Put(bmp, offset, value, size);
    return bmp;
}

struct RejectCase {
    const char* what;
    ByteBuffer source;
    std::int32_t x, y, width, height;
};

TEST(CropBitmapTest, RejectsWithTheEmptyBuffer) {
    const ByteBuffer good = MakeBitmap(40, 30, 32);
    ByteBuffer truncated = good;
    truncated.resize(good.size() - 4 * 40 * 3);  // the top three rows are missing
    ByteBuffer shortTable = MakeBitmap(4, 4, 8);
    shortTable.resize(1000);
    ByteBuffer headersOnly = good;
    headersOnly.resize(54);
    const RejectCase cases[] = {
        {"1 bit per pixel", MakeBitmap(40, 30, 1), 0, 0, 5, 5},
        {"4 bits per pixel", MakeBitmap(40, 30, 4), 0, 0, 5, 5},
        {"run-length compressed", MakeBitmap(40, 30, 8, 1), 0, 0, 5, 5},
        {"bit fields", MakeBitmap(40, 30, 32, 3), 0, 0, 5, 5},
        {"top-down rows", MakeBitmap(40, -30, 32), 0, 0, 5, 5},
        {"empty source", {}, 0, 0, 5, 5},
        {"no BMP depth", WithField(good, 28, 12, 2), 0, 0, 5, 5},
        {"negative depth", WithField(good, 28, 0xFFE0, 2), 0, 0, 5, 5},
        {"width 0", good, 0, 0, 0, 5},
        {"negative height", good, 0, 0, 5, -1},
        {"x beyond the width", good, 41, 0, 5, 5},
        {"y beyond the height", good, 0, 31, 5, 5},
        {"x on the right edge", good, 40, 0, 5, 5},
        {"y on the bottom edge", good, 0, 30, 5, 5},
        {"rows missing at the end", truncated, 0, 0, 5, 5},
        {"headers only", headersOnly, 0, 0, 1, 1},
        {"colour table cut short", shortTable, 0, 0, 1, 1},
        {"hostile size, small buffer",
         WithField(WithField(good, 18, 0x7FFFFFFF, 4), 22, 0x7FFFFFFF, 4), 0x7FFFFFF0, 0,
         0x7FFFFFFF, 0x7FFFFFFF},
        {"hostile height, small buffer", WithField(good, 22, 0x7FFFFFFF, 4), 0, 0, 40, 0x7FFFFFFF},
    };
    for (const RejectCase& c : cases) {
        EXPECT_TRUE(CropBitmap(c.source, c.x, c.y, c.width, c.height).empty()) << c.what;
    }
    // The truncated source still serves rectangles whose rows it holds.
    EXPECT_FALSE(CropBitmap(truncated, 0, 3, 5, 5).empty());
}

QImage Decode(const ByteBuffer& bmp) {
    return QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size())),
        "BMP");
}

// What an independent decoder makes of the crop is the same rectangle of what it makes of the
// source, pixel for pixel.
TEST(CropBitmapTest, DecodesAsTheSameRectangleOfTheSource) {
    const QRect rects[] = {
        {0, 0, 1, 1}, {5, 7, 3, 2}, {10, 3, 31, 17}, {0, 0, 61, 23}, {58, 20, 10, 10}};
    for (const int depth : {8, 16, 24, 32}) {
        const ByteBuffer source = MakeBitmap(61, 23, depth);
        const QImage full = Decode(source);
        ASSERT_FALSE(full.isNull()) << depth << " bits";
        for (const QRect& r : rects) {
            const QImage crop = Decode(CropBitmap(source, r.x(), r.y(), r.width(), r.height()));
            const QRect clipped = r.intersected(full.rect());
            ASSERT_FALSE(crop.isNull()) << depth << " bits";
            ASSERT_EQ(crop.size(), clipped.size()) << depth << " bits";
            const QImage expected = full.copy(clipped);
            for (int py = 0; py < crop.height(); ++py) {
                for (int px = 0; px < crop.width(); ++px) {
                    ASSERT_EQ(crop.pixel(px, py), expected.pixel(px, py))
                        << depth << " bits, rect " << r.x() << "," << r.y() << " pixel " << px
                        << "," << py;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillorn
