#pragma once

#include <string>

#include "codec/byte_buffer.h"

namespace quillorn {

// Both services refuse an image whose Base64 text exceeds 4 MiB.
inline constexpr std::size_t kServiceBase64Limit = std::size_t{4} * 1024 * 1024;

// The Base64 text sent for `image`: the BMP itself while it fits the services' limit, else the
// same pixels as PNG, which both services accept, so that a large selection still goes through.
std::string EncodeImageForUpload(const ByteBuffer& image);

}  // namespace quillorn
