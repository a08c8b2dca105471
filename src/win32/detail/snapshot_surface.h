#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace quillorn {

// The frozen picture of a capture: the snapshot's pixels in a 32-bit top-down DIB section, so
// that it is painted 1:1 by plain block copies and its pixels are read directly. Empty (no
// picture) for an empty or unusable snapshot.
class SnapshotSurface {
public:
    SnapshotSurface() = default;
    SnapshotSurface(const SnapshotSurface&) = delete;
    SnapshotSurface& operator=(const SnapshotSurface&) = delete;
    ~SnapshotSurface();

    // Takes the pixels of an uncompressed bottom-up BMP file of 16, 24 or 32 bits a pixel; any
    // other bytes leave the surface empty. False when it is empty afterwards.
    bool Load(std::span<const std::uint8_t> bmp);
    void Clear();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0x00RRGGBB of the pixel at (x, y) from the top-left; `outside` off the picture.
    COLORREF PixelAt(int x, int y, COLORREF outside) const;
    // Paints `area` (canvas pixels, which are snapshot pixels) with the picture, and with
    // `background` where the picture does not reach.
    void Paint(HDC target, const RECT& area, HBRUSH background) const;

private:
    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    const std::uint32_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace quillorn
