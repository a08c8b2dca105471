// Images over the services' size limit go as PNG: the rule on its own, and a large selection end
// to end through both services.
#include "recognition/detail/upload_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec/base64.h"
#include "codec/url_encode.h"
#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::ElementsAre;

QImage Decoded(const std::string& bytes, const char* format) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()),
                       format);
    return image.convertToFormat(QImage::Format_RGB32);
}

bool IsPng(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

struct SizeCase {
    int width;
    int height;
    bool png;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class UploadImageTest : public ::testing::TestWithParam<SizeCase> {};

// 1024 x 767 x 4 bytes plus the header fit in 4 MiB of Base64; one row more does not.
TEST_P(UploadImageTest, BmpWhileItsBase64FitsElsePngOfTheSamePixels) {
    const QImage pattern = PatternImage(GetParam().width, GetParam().height, 3);
    const ByteBuffer bmp = *SelectionOf(pattern);
    const std::string base64 = EncodeImageForUpload(bmp);
    ASSERT_LE(base64.size(), kServiceBase64Limit);
    const std::optional<std::string> bytes = DecodeBase64(base64);
    ASSERT_TRUE(bytes.has_value());
    if (!GetParam().png) {
        EXPECT_EQ(base64, Base64Encode(bmp));
        return;
    }
    ASSERT_TRUE(IsPng(*bytes));
    EXPECT_EQ(Decoded(*bytes, "PNG"), pattern);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadImageTest,
                         ::testing::Values(SizeCase{1024, 767, false}, SizeCase{1024, 768, true},
                                           SizeCase{1500, 1000, true}));

TEST(UploadImageFallbackTest, BytesThatAreNoBitmapGoAsTheyAre) {
    const ByteBuffer noise(kServiceBase64Limit, 0x5A);
    EXPECT_EQ(EncodeImageForUpload(noise), Base64Encode(noise));
}

class LargeSelectionTest : public RecognitionWindowTest {};

TEST_F(LargeSelectionTest, BothServicesReceiveAPngWithTheSelectedPixels) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    const QImage pattern = PatternImage(1500, 1000, 11);
    Select(SelectionOf(pattern));
    ASSERT_GT(state().currentImage()->size(), kServiceBase64Limit);
    for (QPushButton* button : {window().baiduButton(), window().paddleButton()}) {
        window().resultBox()->clear();
        Run(button);
        EXPECT_THAT(ResultLines(),
                    ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    }
    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kGeneralPath, kPaddlePath));
    for (const auto& request : requests) {
        SCOPED_TRACE(request.path);
        const std::optional<std::string> sent = UploadedImage(request);
        ASSERT_TRUE(sent.has_value());
        ASSERT_TRUE(IsPng(*sent));
        EXPECT_TRUE(Decoded(*sent, "PNG") == pattern);
    }
}

TEST(UrlEncodedLengthTest, CountsWhatTheFormEncodingMakesOfBase64) {
    for (const char* base64 : {"", "QUJD", "ab+/cd==", "////", "+++=", "AAAA/w=="}) {
        SCOPED_TRACE(base64);
        EXPECT_EQ(UrlEncodedLength(base64), UrlEncode(std::string_view(base64)).size());
    }
}

// What the Baidu service receives of a selection whose sides it would refuse: a picture padded
// with its edge colour up to 15 pixels, or scaled down to 4096 pixels, or both.
struct SideCase {
    const char* name;
    QSize selected;
    QSize sent;
};

class BaiduPictureSidesTest : public RecognitionWindowTest,
                              public ::testing::WithParamInterface<SideCase> {};

// Left half one colour, right half another, with a darker first row: scaling must keep the halves,
// padding must repeat the edge rows and columns.
QImage Halves(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool left = x < size.width() / 2;
            image.setPixel(
                x, y, y == 0 ? qRgb(10, 20, 30) : (left ? qRgb(200, 40, 40) : qRgb(40, 40, 200)));
        }
    }
    return image;
}

TEST_P(BaiduPictureSidesTest, ServiceGetsAPictureWithinItsSideLimits) {
    const SideCase& c = GetParam();
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    const QImage selected = Halves(c.selected);
    Select(SelectionOf(selected));
    Run(window().baiduButton());
    // The fake service refuses sides out of its limits with the service's error code.
    EXPECT_THAT(ResultLines(),
                ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    Run(window().paddleButton());

    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kGeneralPath, kPaddlePath));
    const std::optional<std::string> sent = UploadedImage(requests[0]);
    ASSERT_TRUE(sent.has_value());
    const QImage received = Decoded(*sent, "BMP");
    ASSERT_EQ(received.size(), c.sent);
    if (c.sent.width() <= c.selected.width() && c.sent.height() <= c.selected.height()) {
        // Scaled only: the halves keep their colours away from the seam.
        const int y = received.height() - 1;
        EXPECT_EQ(received.pixel(received.width() / 4, y), qRgb(200, 40, 40));
        EXPECT_EQ(received.pixel(received.width() * 3 / 4, y), qRgb(40, 40, 200));
    } else if (c.sent.width() >= c.selected.width() && c.sent.height() >= c.selected.height()) {
        // Padded only: centred, every new pixel a copy of the nearest edge pixel.
        const int left = (c.sent.width() - c.selected.width()) / 2;
        const int top = (c.sent.height() - c.selected.height()) / 2;
        for (int y = 0; y < received.height(); ++y) {
            for (int x = 0; x < received.width(); ++x) {
                const int sx = std::clamp(x - left, 0, c.selected.width() - 1);
                const int sy = std::clamp(y - top, 0, c.selected.height() - 1);
                ASSERT_EQ(received.pixel(x, y), selected.pixel(sx, sy)) << x << "," << y;
            }
        }
    }
    // The other service has no such rules: it gets the selection as it is.
    const std::optional<std::string> paddle = UploadedImage(requests[1]);
    ASSERT_TRUE(paddle.has_value());
    EXPECT_EQ(ByteBuffer(paddle->begin(), paddle->end()), *state().currentImage());
}

INSTANTIATE_TEST_SUITE_P(
    Sides, BaiduPictureSidesTest,
    ::testing::Values(SideCase{"OneLineOfText", QSize(300, 10), QSize(300, 15)},
                      SideCase{"TinyBothWays", QSize(6, 9), QSize(15, 15)},
                      SideCase{"TwoScreensWide", QSize(5000, 60), QSize(4096, 49)},
                      SideCase{"TallStrip", QSize(40, 4500), QSize(36, 4096)},
                      SideCase{"WideAndThin", QSize(6000, 20), QSize(4096, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

// White pixels are "/" in Base64: this selection's BMP fits 4 MiB as Base64 but is three times
// that in the form body, so the Baidu service must get the PNG, while the PaddleHub service,
// whose JSON body carries the Base64 as it is, gets the BMP.
TEST_F(LargeSelectionTest, TheEncodedFormBodyDecidesBetweenBmpAndPng) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    QImage white(1024, 760, QImage::Format_RGB32);
    white.fill(Qt::white);
    Select(SelectionOf(white));
    const ByteBuffer& bmp = *state().currentImage();
    ASSERT_LE(Base64Encode(bmp).size(), kBaiduEncodedLimit);
    ASSERT_GT(UrlEncodedLength(Base64Encode(bmp)), kBaiduEncodedLimit);
    for (QPushButton* button : {window().baiduButton(), window().paddleButton()}) {
        Run(button);
        EXPECT_THAT(ResultLines(),
                    ElementsAre(QStringLiteral("第一行文字"), QStringLiteral("Second line 2"), ""));
    }
    const auto requests = fake().Requests();
    ASSERT_THAT(RequestPaths(requests), ElementsAre(kGeneralPath, kPaddlePath));
    const std::optional<std::string> baidu = UploadedImage(requests[0]);
    ASSERT_TRUE(baidu.has_value());
    ASSERT_TRUE(IsPng(*baidu));
    EXPECT_EQ(Decoded(*baidu, "PNG"), white);
    EXPECT_LE(FormValue(requests[0].body, "image").value_or("").size(), kBaiduEncodedLimit);
    const std::optional<std::string> paddle = UploadedImage(requests[1]);
    ASSERT_TRUE(paddle.has_value());
    EXPECT_EQ(ByteBuffer(paddle->begin(), paddle->end()), bmp);
}

// Noise does not compress: too large even as PNG, the picture is not sent and the user is told.
TEST_F(LargeSelectionTest, APictureTooLargeEvenAsPngIsRefusedBeforeSending) {
    StartFake();
    WriteSettings(kApiKey, kSecretKey, kStoredToken);
    ShowWindow();
    QImage noise(1400, 1000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            line[x] = 0xFF000000U | (random() & 0xFFFFFFU);
        }
    }
    Select(SelectionOf(noise));
    window().resultBox()->setPlainText(QStringLiteral("old text"));
    Run(window().baiduButton());
    EXPECT_TRUE(ResultText().startsWith(QStringLiteral("识别失败：图片太大，压缩后仍有 ")))
        << ResultText().toStdString();
    EXPECT_TRUE(ResultText().contains(QStringLiteral("服务最多接受 4.0 MB")))
        << ResultText().toStdString();
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(fake().Requests().empty());
}

}  // namespace
}  // namespace quillorn::test
