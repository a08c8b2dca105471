#pragma once

#include <cstdint>
#include <span>

#include "codec/byte_buffer.h"

namespace quillorn {

// The same pixels as a PNG file, for pictures too large to send as BMP. Each platform encodes with
// its own image library. The empty buffer when the bytes are no BMP or encoding fails.
ByteBuffer EncodeBmpAsPng(std::span<const std::uint8_t> bmp);

}  // namespace quillorn
