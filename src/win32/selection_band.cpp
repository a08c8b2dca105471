#include "win32/detail/selection_band.h"

#include "win32/detail/snapshot_surface.h"

#include <vector>

namespace quillorn {
namespace {

constexpr int kBandWidth = 2;

// The frame the pen fills from inside: the selection grown by half the band, so that the band
// straddles the selection's edge.
RECT BandFrame(const RECT& selection) {
    RECT frame = selection;
    InflateRect(&frame, kBandWidth / 2, kBandWidth / 2);
    return frame;
}

COLORREF Contrast(COLORREF pixel) {
    // The weights of the usual grey conversion, in 32nds.
    const int grey = (GetRValue(pixel) * 11 + GetGValue(pixel) * 16 + GetBValue(pixel) * 5) / 32;
    return grey >= 128 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

}  // namespace

SelectionBand::SelectionBand()
    // Inside-frame: the pen stays inside the rectangle it is given, whatever the system's rule
    // for where the second pixel of a wide pen goes, so the band's pixels are known exactly.
    : m_pen(CreatePen(PS_INSIDEFRAME, kBandWidth, RGB(255, 0, 0))) {}

SelectionBand::~SelectionBand() {
    if (m_pen != nullptr) {
        DeleteObject(m_pen);
    }
}

void SelectionBand::DrawBand(HDC target, const RECT& selection) const {
    const RECT frame = BandFrame(selection);
    const int savedState = SaveDC(target);
    SelectObject(target, m_pen);
    // No fill: the inside keeps the frozen picture.
    SelectObject(target, GetStockObject(NULL_BRUSH));
    SetROP2(target, R2_NOTXORPEN);
    Rectangle(target, frame.left, frame.top, frame.right, frame.bottom);
    RestoreDC(target, savedState);
}

std::array<RECT, 4> SelectionBand::OutlineStrips(const RECT& selection) {
    const RECT frame = BandFrame(selection);
    return {{
        {frame.left - 1, frame.top - 1, frame.right + 1, frame.top},
        {frame.left - 1, frame.bottom, frame.right + 1, frame.bottom + 1},
        {frame.left - 1, frame.top, frame.left, frame.bottom},
        {frame.right, frame.top, frame.right + 1, frame.bottom},
    }};
}

void SelectionBand::DrawOutline(HDC target, const RECT& selection, const SnapshotSurface& snapshot,
                                COLORREF background) const {
    std::vector<std::uint32_t> strip;
    for (const RECT& r : OutlineStrips(selection)) {
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        if (width <= 0 || height <= 0) {
            continue;
        }
        strip.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::size_t at = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = Contrast(snapshot.PixelAt(x, y, background));
                strip[at++] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(target, r.left, r.top, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                          strip.data(), &info, DIB_RGB_COLORS);
    }
}

}  // namespace quillorn
