#pragma once

#include <QImage>

#include "codec/byte_buffer.h"

namespace quillorn {

// A picture from outside the screen (a file, the clipboard, a drop) in the form of a selection
// cut from a capture: a 32-bit bottom-up BMP file, which every engine takes. Transparent parts
// are laid on white, as they look in a viewer; a screen has none. Empty for a null image.
ByteBuffer BitmapFromPicture(const QImage& picture);

}  // namespace quillorn
