#include "win32/picture_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "logging/log.h"
#include "recognition/decoded_picture.h"
#include "win32/wide_text.h"

namespace quillorn {
namespace {
// Far above any picture a screen holds; a larger file is not read into memory at all.
constexpr std::uintmax_t kFileLimit = 256ULL * 1024 * 1024;
}  // namespace

std::shared_ptr<const ByteBuffer> ImportPictureFile(const std::filesystem::path& file) {
    const std::string name = Utf8FromWide(file.wstring());
    std::error_code error;
    // A folder has no bytes to give, and a pipe or device could block the window.
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kFileLimit || error) {
        Log(LogCategory::kDesktop, LogLevel::kWarning, "could not read the picture " + name);
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    const ByteBuffer bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DecodedPicture picture = DecodeToPlainBmp(bytes);
    if (!in.is_open() || !picture.ok) {
        Log(LogCategory::kDesktop, LogLevel::kWarning,
            "no picture in " + name + (picture.ok ? std::string() : ": " + picture.error));
        return nullptr;
    }
    return std::make_shared<const ByteBuffer>(std::move(picture.bmp));
}

}  // namespace quillorn
