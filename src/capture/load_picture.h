#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace quillorn {

// A decoded picture the caller owns: a bitmap (BMP, PNG, JPEG) or an icon (ICO).
struct Picture {
    enum class Kind { Bitmap, Icon };
    Kind kind;
    QImage bitmap;  // set for Kind::Bitmap
    QIcon icon;     // set for Kind::Icon
};

// Decodes a complete image file held in memory. Gives none on empty input, on bytes that are no
// image the toolkit can decode, and on a picture of another kind (a vector drawing, for example).
std::optional<Picture> LoadPicture(std::span<const std::uint8_t> bytes);

}  // namespace quillorn
