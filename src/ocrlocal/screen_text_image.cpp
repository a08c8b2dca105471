#include "ocrlocal/detail/screen_text_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quillorn {
namespace {

// Images beyond this many pixels after scaling are not scaled further: a 4K screen at 2x already
// costs seconds, and text on such captures is large enough anyway.
constexpr double kMaxScaledPixels = 24.0e6;
// Tones closer together than this are one tone: compression noise, not text.
constexpr int kMinContrast = 32;

std::array<std::uint32_t, 256> Histogram(Pix* grey) {
    std::array<std::uint32_t, 256> histogram{};
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const int wordsPerLine = pixGetWpl(grey);
    const l_uint32* data = pixGetData(grey);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            ++histogram[GET_DATA_BYTE(line, x)];
        }
    }
    return histogram;
}

int Median(const std::array<std::uint32_t, 256>& histogram, std::uint64_t total) {
    std::uint64_t seen = 0;
    for (int value = 0; value < 256; ++value) {
        seen += histogram[value];
        if (seen * 2 >= total) {
            return value;
        }
    }
    return 255;
}

// Otsu's threshold: the tone that best separates the histogram into two classes.
int OtsuThreshold(const std::array<std::uint32_t, 256>& histogram, std::uint64_t total) {
    double sumAll = 0;
    for (int value = 0; value < 256; ++value) {
        sumAll += static_cast<double>(value) * histogram[value];
    }
    double sumBelow = 0;
    std::uint64_t countBelow = 0;
    double bestVariance = -1;
    int best = 127;
    for (int value = 0; value < 256; ++value) {
        countBelow += histogram[value];
        if (countBelow == 0) {
            continue;
        }
        const std::uint64_t countAbove = total - countBelow;
        if (countAbove == 0) {
            break;
        }
        sumBelow += static_cast<double>(value) * histogram[value];
        const double meanBelow = sumBelow / static_cast<double>(countBelow);
        const double meanAbove = (sumAll - sumBelow) / static_cast<double>(countAbove);
        const double variance = static_cast<double>(countBelow) * static_cast<double>(countAbove) *
                                (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (variance > bestVariance) {
            bestVariance = variance;
            best = value;
        }
    }
    return best;
}

// The typical height of a text line: the median height of the bands of rows that hold ink.
// Screen snippets are mostly a few straight lines, so the row profile finds them reliably.
int TypicalLineHeight(Pix* grey, int threshold) {
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const int wordsPerLine = pixGetWpl(grey);
    const l_uint32* data = pixGetData(grey);
    std::vector<int> bands;
    int run = 0;
    for (int y = 0; y <= height; ++y) {
        bool ink = false;
        if (y < height) {
            const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
            for (int x = 0; x < width && !ink; ++x) {
                ink = static_cast<int>(GET_DATA_BYTE(line, x)) <= threshold;
            }
        }
        if (ink) {
            ++run;
        } else if (run > 0) {
            // Bands of one or two rows are rules, underlines or noise, not text.
            if (run > 2) {
                bands.push_back(run);
            }
            run = 0;
        }
    }
    if (bands.empty()) {
        return 0;
    }
    std::nth_element(bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(bands.size() / 2),
                     bands.end());
    return bands[bands.size() / 2];
}

PixPtr ToGrey(Pix* decoded) {
    PixPtr flat;
    Pix* source = decoded;
    // Transparent areas of a PNG count as white paper, not as the black their colour bytes hold.
    if (pixGetDepth(decoded) == 32 && pixGetSpp(decoded) == 4) {
        flat.reset(pixAlphaBlendUniform(decoded, 0xffffff00));
        if (flat) {
            source = flat.get();
        }
    }
    return PixPtr(pixConvertTo8(source, 0));
}

}  // namespace

ScreenTextImage PrepareScreenText(std::span<const std::uint8_t> imageBytes, int targetTextHeight,
                                  int upscaleBelowHeight, bool invertLightOnDark) {
    ScreenTextImage result;
    if (imageBytes.empty()) {
        return result;
    }
    PixPtr decoded(pixReadMem(imageBytes.data(), imageBytes.size()));
    if (!decoded) {
        return result;
    }
    PixPtr grey = ToGrey(decoded.get());
    if (!grey) {
        return result;
    }
    decoded.reset();

    const std::uint64_t total =
        static_cast<std::uint64_t>(pixGetWidth(grey.get())) * pixGetHeight(grey.get());
    auto histogram = Histogram(grey.get());
    int darkest = 0;
    while (histogram[darkest] == 0) {
        ++darkest;
    }
    int lightest = 255;
    while (histogram[lightest] == 0) {
        --lightest;
    }
    if (lightest - darkest < kMinContrast) {
        result.pix = std::move(grey);
        result.blank = true;
        return result;
    }

    // Text covers less of a snippet than its background does, so the median tone is the
    // background's.
    if (invertLightOnDark && Median(histogram, total) < 128) {
        pixInvert(grey.get(), grey.get());
        std::reverse(histogram.begin(), histogram.end());
    }

    const int lineHeight = TypicalLineHeight(grey.get(), OtsuThreshold(histogram, total));
    if (lineHeight == 0) {
        result.pix = std::move(grey);
        result.blank = true;
        return result;
    }
    if (targetTextHeight > 0 && lineHeight < targetTextHeight &&
        (upscaleBelowHeight <= 0 || lineHeight < upscaleBelowHeight)) {
        float scale = static_cast<float>(targetTextHeight) / static_cast<float>(lineHeight);
        const double maxScale = std::sqrt(kMaxScaledPixels / static_cast<double>(total));
        scale = std::min(scale, static_cast<float>(std::max(1.0, maxScale)));
        // A few percent more size changes nothing but the cost.
        if (scale >= 1.25F) {
            PixPtr scaled(pixScaleGrayLI(grey.get(), scale, scale));
            if (scaled) {
                grey = std::move(scaled);
                result.scale = scale;
            }
        }
    }
    result.pix = std::move(grey);
    return result;
}

}  // namespace quillorn
