// The PNG fallback through WIC: the PNG holds the BMP's pixels, read back by the system's own PNG
// decoder, and bytes that are no BMP give nothing.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <shlwapi.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "recognition/detail/png_encoder.h"

namespace quillorn {
namespace {

void Put32(ByteBuffer& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A bottom-up 24-bit BMP file of the given rows (top row first), each pixel blue, green, red.
ByteBuffer Bmp24(const std::vector<std::vector<std::array<std::uint8_t, 3>>>& rows) {
    const auto width = static_cast<std::uint32_t>(rows[0].size());
    const auto height = static_cast<std::uint32_t>(rows.size());
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    ByteBuffer bmp = {'B', 'M'};
    Put32(bmp, 54 + stride * height);
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, width);
    Put32(bmp, height);
    Put32(bmp, 1 | (24 << 16));
    Put32(bmp, 0);
    Put32(bmp, stride * height);
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, 0);
    Put32(bmp, 0);
    for (std::uint32_t y = height; y-- > 0;) {
        for (const auto& pixel : rows[y]) {
            bmp.insert(bmp.end(), pixel.begin(), pixel.end());
        }
        bmp.resize(bmp.size() + stride - width * 3, 0);
    }
    return bmp;
}

// The PNG's pixels as 32-bit BGRA rows, top row first, through WIC's own PNG decoder.
std::vector<std::uint8_t> DecodePng(const ByteBuffer& png, UINT& width, UINT& height) {
    std::vector<std::uint8_t> pixels;
    IWICImagingFactory* factory = nullptr;
    IStream* stream = SHCreateMemStream(png.data(), static_cast<UINT>(png.size()));
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder)) &&
        SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA,
                                        WICBitmapDitherTypeNone, nullptr, 0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height))) {
        pixels.resize(std::size_t{width} * height * 4);
        if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()),
                                         pixels.data()))) {
            pixels.clear();
        }
    }
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory}) {
        if (object != nullptr) {
            object->Release();
        }
    }
    return pixels;
}

class PngEncoderWicTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(PngEncoderWicTest, PngHoldsTheBmpPixels) {
    // Three pixels a row, so every row of the BMP carries padding.
    const std::vector<std::vector<std::array<std::uint8_t, 3>>> rows = {
        {{{0, 0, 255}}, {{0, 255, 0}}, {{255, 0, 0}}},
        {{{1, 2, 3}}, {{255, 255, 255}}, {{0, 0, 0}}},
    };
    const ByteBuffer png = EncodeBmpAsPng(Bmp24(rows));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(ByteBuffer(png.begin(), png.begin() + 8),
              (ByteBuffer{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

    UINT width = 0;
    UINT height = 0;
    const std::vector<std::uint8_t> pixels = DecodePng(png, width, height);
    ASSERT_EQ(width, 3u);
    ASSERT_EQ(height, 2u);
    ASSERT_EQ(pixels.size(), 24u);
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t x = 0; x < 3; ++x) {
            const std::uint8_t* got = &pixels[(y * 3 + x) * 4];
            EXPECT_EQ(got[0], rows[y][x][0]) << x << "," << y;
            EXPECT_EQ(got[1], rows[y][x][1]) << x << "," << y;
            EXPECT_EQ(got[2], rows[y][x][2]) << x << "," << y;
        }
    }
}

TEST_F(PngEncoderWicTest, BytesThatAreNoBmpGiveNothing) {
    const ByteBuffer good = Bmp24({{{{1, 2, 3}}}});
    const ByteBuffer cases[] = {
        {},
        {'B', 'M'},
        ByteBuffer(good.begin(), good.begin() + 30),
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
    };
    for (const ByteBuffer& bytes : cases) {
        EXPECT_TRUE(EncodeBmpAsPng(bytes).empty()) << bytes.size();
    }
}

}  // namespace
}  // namespace quillorn
