#include "win32/detail/snapshot_surface.h"

#include <algorithm>

namespace quillorn {
namespace {

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

SnapshotSurface::~SnapshotSurface() {
    Clear();
}

void SnapshotSurface::Clear() {
    if (m_memory != nullptr) {
        if (m_previous != nullptr) {
            SelectObject(m_memory, m_previous);
        }
        DeleteDC(m_memory);
    }
    if (m_bitmap != nullptr) {
        DeleteObject(m_bitmap);
    }
    m_memory = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
}

bool SnapshotSurface::Load(std::span<const std::uint8_t> bmp) {
    Clear();
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || Read32(bmp, 14) < 40) {
        return false;
    }
    const auto width = static_cast<std::int32_t>(Read32(bmp, 18));
    const auto height = static_cast<std::int32_t>(Read32(bmp, 22));
    const int depth = bmp[28] | (bmp[29] << 8);
    const std::uint32_t offset = Read32(bmp, 10);
    if (width <= 0 || height <= 0 || Read32(bmp, 30) != BI_RGB ||
        (depth != 16 && depth != 24 && depth != 32) || offset < 54) {
        return false;
    }
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    if (offset > bmp.size() || stride * static_cast<std::uint64_t>(height) > bmp.size() - offset) {
        return false;
    }

    BITMAPINFO source{};
    source.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    source.bmiHeader.biWidth = width;
    source.bmiHeader.biHeight = height;
    source.bmiHeader.biPlanes = 1;
    source.bmiHeader.biBitCount = static_cast<WORD>(depth);
    source.bmiHeader.biCompression = BI_RGB;
    BITMAPINFO surface = source;
    surface.bmiHeader.biHeight = -height;  // top-down: row y is the screen's row y
    surface.bmiHeader.biBitCount = 32;

    HDC screen = GetDC(nullptr);
    void* pixels = nullptr;
    m_bitmap = CreateDIBSection(screen, &surface, DIB_RGB_COLORS, &pixels, nullptr, 0);
    m_memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (m_bitmap == nullptr || pixels == nullptr || m_memory == nullptr) {
        Clear();
        return false;
    }
    // The conversion to 32 bits (and to top-down rows) is GDI's own, as it shows the snapshot.
    if (SetDIBits(m_memory, m_bitmap, 0, static_cast<UINT>(height), bmp.data() + offset, &source,
                  DIB_RGB_COLORS) != height) {
        Clear();
        return false;
    }
    m_previous = SelectObject(m_memory, m_bitmap);
    if (m_previous == nullptr) {
        Clear();
        return false;
    }
    GdiFlush();
    m_pixels = static_cast<const std::uint32_t*>(pixels);
    m_width = width;
    m_height = height;
    return true;
}

COLORREF SnapshotSurface::PixelAt(int x, int y, COLORREF outside) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return outside;
    }
    const std::uint32_t pixel =
        m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                 static_cast<std::size_t>(x)];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void SnapshotSurface::Paint(HDC target, const RECT& area, HBRUSH background) const {
    RECT picture{0, 0, m_width, m_height};
    RECT inside{};
    const bool covered = IntersectRect(&inside, &area, &picture) != FALSE;
    if (!covered || !EqualRect(&inside, &area)) {
        // Around the picture, or instead of it: the plain background. The block copy below
        // paints over the part that the picture covers.
        FillRect(target, &area, background);
    }
    if (covered) {
        BitBlt(target, inside.left, inside.top, inside.right - inside.left,
               inside.bottom - inside.top, m_memory, inside.left, inside.top, SRCCOPY);
    }
}

}  // namespace quillorn
