#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ocrlocal/detail/text_engine.h"

namespace quillorn::detail {

struct TesseractOptions {
    std::string languages = "chi_sim+eng";
    // Tesseract's page segmentation mode; 6 (one uniform block of text) suits screen snippets.
    int pageSegmentationMode = 6;
    // Text is scaled up until its typical line is this many pixels high: the models are trained
    // on print scans, and screen text of 12 to 16 pixels loses strokes. 0 keeps the size.
    int targetTextHeight = 40;
    // Only lines lower than this are scaled up: from about 18 pixels on, the models read the text
    // as it is, and scaling would only cost time. 0 scales every line below targetTextHeight.
    int upscaleBelowHeight = 18;
    // Light text on a dark background is inverted, because the models only know dark on light.
    bool invertLightOnDark = true;
};

// Tesseract's LSTM models over the grey, upscaled picture of PrepareScreenText.
class TesseractEngine : public TextEngine {
public:
    TesseractEngine(std::filesystem::path modelDirectory, TesseractOptions options);
    ~TesseractEngine() override;
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    LocalRecognitionStatus Start() override;
    LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes) override;
    std::string ModelsLocation() const override;

private:
    struct Api;

    std::filesystem::path m_modelDirectory;
    TesseractOptions m_options;
    std::unique_ptr<Api> m_api;
};

// Libtesseract parallelises with OpenMP and asks for four threads whatever the machine has; on
// two cores the threads spin against each other and a recognition takes several times longer.
// Makes the calling thread's parallel regions run on that thread alone.
void LimitOpenMpToCallingThread();

}  // namespace quillorn::detail
