#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <leptonica/allheaders.h>

namespace quillorn {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct ScreenTextImage {
    PixPtr pix;          // 8-bit grey, dark text on light; null when the bytes could not be decoded
    bool blank = false;  // nothing on it but one tone, so there is nothing to recognise
    float scale = 1.0F;  // factor applied to the decoded image
};

// Decodes BMP, PNG or JPEG bytes and prepares them for recognition: grey, dark text on light
// (when invertLightOnDark), and, when its typical line is lower than upscaleBelowHeight (0: any
// height), scaled up until that line is targetTextHeight pixels high (0 keeps the size).
ScreenTextImage PrepareScreenText(std::span<const std::uint8_t> imageBytes, int targetTextHeight,
                                  int upscaleBelowHeight, bool invertLightOnDark);

}  // namespace quillorn
