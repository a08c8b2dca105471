// Images over the services' size limit go as PNG: the rule on its own, and a large selection end
// to end through both services.
#include "recognition/detail/upload_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/base64.h"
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

}  // namespace
}  // namespace quillorn::test
