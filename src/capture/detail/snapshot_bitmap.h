#pragma once

#include "codec/byte_buffer.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace quillorn {

// Size of the file and information headers that precede the pixel rows of a snapshot.
inline constexpr std::size_t kSnapshotHeaderSize = 54;

// Writes the snapshot header for a 32-bit bottom-up bitmap of width x height into out[0..54).
void WriteSnapshotHeader(std::uint8_t* out, std::int32_t width, std::int32_t height);

// The snapshot BMP of an image of the screen. RGB32 and ARGB32 images are BGRA in memory on a
// little-endian machine, so their rows are block-copied in reverse order; other formats are
// converted first. Empty for a null image.
ByteBuffer SnapshotFromImage(const QImage& image);

// The picture to paint for a snapshot. A snapshot of the format above is painted straight from
// its own rows, without a second full-screen copy: the image refers to the bytes of `snapshot`
// (bottom row first), so it is valid only as long as they are, and bottomUp is true. Any other
// image file is decoded into an image of its own (top row first).
struct SnapshotView {
    QImage rows;
    bool bottomUp = false;
};
SnapshotView ViewSnapshot(std::span<const std::uint8_t> snapshot);

}  // namespace quillorn
