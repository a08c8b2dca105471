#pragma once

#include "codec/byte_buffer.h"

namespace quillorn {

// The whole virtual screen (every monitor, in device pixels) as a BMP file: a 54-byte header, no
// colour table, bottom-up rows at the screen's own depth (32, 24 or 16 bits; 32 for a palette
// screen). The empty buffer when any step fails.
ByteBuffer CaptureScreen();

}  // namespace quillorn
