// The PNG fallback through the Windows Imaging Component: its BMP decoder reads the upload, its
// PNG encoder writes the same pixels.
#include <windows.h>
// windows.h first: the API headers build on its types.
#include <shlwapi.h>
#include <wincodec.h>

#include "recognition/com_handles_win32.h"
#include "recognition/detail/png_encoder.h"

namespace quillorn {
namespace {

ByteBuffer StreamBytes(IStream* stream) {
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > 0x7FFFFFFF) {
        return {};
    }
    ByteBuffer bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    ULONG got = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)) ||
        got != bytes.size()) {
        return {};
    }
    return bytes;
}

}  // namespace

ByteBuffer EncodeBmpAsPng(std::span<const std::uint8_t> bmp) {
    if (bmp.empty() || bmp.size() > 0x7FFFFFFF) {
        return {};
    }
    const ComScope com;
    if (!com.usable()) {
        return {};
    }
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put())))) {
        return {};
    }
    ComPtr<IStream> input;
    *input.put() = SHCreateMemStream(bmp.data(), static_cast<UINT>(bmp.size()));
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only the BMP decoder: the bytes are meant to be a BMP file and nothing else is taken.
    if (input.get() == nullptr ||
        FAILED(factory->CreateDecoder(GUID_ContainerFormatBmp, nullptr, decoder.put())) ||
        FAILED(decoder->Initialize(input.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.put()))) {
        return {};
    }

    ComPtr<IStream> output;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> target;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, output.put())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(output.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(target.put(), nullptr)) ||
        FAILED(target->Initialize(nullptr)) || FAILED(target->WriteSource(frame.get(), nullptr)) ||
        FAILED(target->Commit()) || FAILED(encoder->Commit())) {
        return {};
    }
    return StreamBytes(output.get());
}

}  // namespace quillorn
