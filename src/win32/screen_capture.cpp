#include "win32/screen_capture.h"

#include <windows.h>

#include <cstring>

namespace quillorn {
namespace {

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The screen DC, a memory DC and the DIB section, each released however the capture ends.
class CaptureResources {
public:
    CaptureResources() = default;
    CaptureResources(const CaptureResources&) = delete;
    CaptureResources& operator=(const CaptureResources&) = delete;
    ~CaptureResources() {
        if (memory != nullptr) {
            if (previous != nullptr) {
                SelectObject(memory, previous);
            }
            DeleteDC(memory);
        }
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
    }

    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};

// A palette screen would need a colour table, which the snapshot format has not.
WORD SnapshotDepth(HDC screen) {
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    return depth == 16 || depth == 24 ? static_cast<WORD>(depth) : WORD{32};
}

}  // namespace

ByteBuffer CaptureScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {
        return {};
    }
    CaptureResources gdi;
    gdi.screen = GetDC(nullptr);
    if (gdi.screen == nullptr) {
        return {};
    }
    const WORD depth = SnapshotDepth(gdi.screen);
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(height);
    if (imageSize > 0x7FFFFFFF - 54) {
        return {};
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: rows bottom-up, as the snapshot keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = depth;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    gdi.bitmap = CreateDIBSection(gdi.screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    gdi.memory = CreateCompatibleDC(gdi.screen);
    if (gdi.bitmap == nullptr || pixels == nullptr || gdi.memory == nullptr) {
        return {};
    }
    gdi.previous = SelectObject(gdi.memory, gdi.bitmap);
    // CAPTUREBLT takes layered windows along, so the snapshot is what the user sees.
    if (gdi.previous == nullptr ||
        !BitBlt(gdi.memory, 0, 0, width, height, gdi.screen, left, top, SRCCOPY | CAPTUREBLT)) {
        return {};
    }
    GdiFlush();

    ByteBuffer bmp(54 + static_cast<std::size_t>(imageSize), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    Put32(&bmp[10], 54);
    Put32(&bmp[14], 40);
    Put32(&bmp[18], static_cast<std::uint32_t>(width));
    Put32(&bmp[22], static_cast<std::uint32_t>(height));
    Put16(&bmp[26], 1);
    Put16(&bmp[28], depth);
    Put32(&bmp[34], static_cast<std::uint32_t>(imageSize));
    std::memcpy(bmp.data() + 54, pixels, static_cast<std::size_t>(imageSize));
    return bmp;
}

}  // namespace quillorn
