// Picture decoding through the Windows Imaging Component: every format it has a decoder for (BMP
// in all its layouts, PNG, JPEG, GIF, TIFF, ...), first frame only.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <wincodec.h>

#include <utility>

#include "recognition/com_handles_win32.h"
#include "recognition/decoded_picture.h"

namespace quillorn {
namespace {

DecodedPicture Failed(std::string error) {
    DecodedPicture picture;
    picture.error = std::move(error);
    return picture;
}

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The 54-byte header of a bottom-up 24-bit BMP, as the toolkit's writer makes it on Linux.
void WriteHeader(std::uint8_t* file, std::uint32_t width, std::uint32_t height,
                 std::uint32_t fileSize) {
    constexpr std::uint32_t kHeaderBytes = 54;
    constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian(file + 2, fileSize, 4);
    PutLittleEndian(file + 10, kHeaderBytes, 4);
    PutLittleEndian(file + 14, 40, 4);
    PutLittleEndian(file + 18, width, 4);
    PutLittleEndian(file + 22, height, 4);
    PutLittleEndian(file + 26, 1, 2);
    PutLittleEndian(file + 28, 24, 2);
    PutLittleEndian(file + 34, fileSize - kHeaderBytes, 4);
    PutLittleEndian(file + 38, kPixelsPerMetre, 4);
    PutLittleEndian(file + 42, kPixelsPerMetre, 4);
}

// One channel of a straight-alpha pixel laid over white.
std::uint8_t OverWhite(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace

DecodedPicture DecodeToPlainBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 0xFFFFFFFF) {
        return Failed("not a readable BMP, PNG or JPEG image");
    }
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (!com.usable() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put())))) {
        return Failed("the picture could not be read: no image decoder");
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // The stream only reads: the buffer is not written through it.
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put()))) {
        return Failed("not a readable BMP, PNG or JPEG image");
    }
    // The header's size, read before any pixel is decoded.
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) {
        return Failed("not a readable BMP, PNG or JPEG image");
    }
    if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
        return Failed("the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels, more than the " + std::to_string(kMaxPicturePixels / 1'000'000) +
                      " megapixels accepted");
    }
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return Failed("the picture could not be converted");
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t fileSize = 54 + rowBytes * height;
    DecodedPicture picture;
    picture.bmp.assign(fileSize, 0);
    WriteHeader(picture.bmp.data(), width, height, static_cast<std::uint32_t>(fileSize));
    // Row by row, so that the decoded picture is held only once, as the BMP being written.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (UINT y = 0; y < height; ++y) {
        const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), 1};
        if (FAILED(converter->CopyPixels(&rect, width * 4, static_cast<UINT>(row.size()),
                                         row.data()))) {
            return Failed("not a readable BMP, PNG or JPEG image");
        }
        std::uint8_t* out = picture.bmp.data() + 54 + rowBytes * (height - 1 - y);
        for (UINT x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row.data() + static_cast<std::size_t>(x) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                out[x * 3 + channel] = OverWhite(pixel[channel], pixel[3]);
            }
        }
    }
    picture.ok = true;
    return picture;
}

}  // namespace quillorn
