#include "ocrlocal/detail/bgr_picture.h"

#include <cstddef>

#include "ocrlocal/detail/screen_text_image.h"

namespace quillorn::detail {

// Leptonica decodes, as for the Tesseract engine, so that both engines accept the same files:
// among them the 32-bit BMP of a screen selection, whose fourth byte is no alpha.
cv::Mat DecodeBgrPicture(std::span<const std::uint8_t> imageBytes) {
    if (imageBytes.empty()) {
        return {};
    }
    // Leptonica reports every undecodable or converted image on standard error; the status
    // says what matters instead.
    setMsgSeverity(L_SEVERITY_NONE);
    PixPtr decoded(pixReadMem(imageBytes.data(), imageBytes.size()));
    if (!decoded) {
        return {};
    }
    if (pixGetDepth(decoded.get()) == 32 && pixGetSpp(decoded.get()) == 4) {
        PixPtr flat(pixAlphaBlendUniform(decoded.get(), 0xffffff00));
        if (flat) {
            decoded = std::move(flat);
        }
    }
    PixPtr rgb(pixConvertTo32(decoded.get()));
    if (!rgb) {
        return {};
    }
    const int width = pixGetWidth(rgb.get());
    const int height = pixGetHeight(rgb.get());
    const int wordsPerLine = pixGetWpl(rgb.get());
    const l_uint32* data = pixGetData(rgb.get());
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        auto* out = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            l_int32 red = 0;
            l_int32 green = 0;
            l_int32 blue = 0;
            extractRGBValues(line[x], &red, &green, &blue);
            out[x] = cv::Vec3b(static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                               static_cast<std::uint8_t>(red));
        }
    }
    return picture;
}

}  // namespace quillorn::detail
