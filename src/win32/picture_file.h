#pragma once

#include <filesystem>
#include <memory>

#include "codec/byte_buffer.h"

namespace quillorn {

// A picture file (any format the image decoder reads) as a current image: the plain BMP of its
// pixels, as a framed region would be. Null when the file is no regular file, is too large to be a
// picture worth reading, or holds no picture.
std::shared_ptr<const ByteBuffer> ImportPictureFile(const std::filesystem::path& file);

}  // namespace quillorn
