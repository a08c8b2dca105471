#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "ocrlocal/detail/ppocr_postprocess.h"
#include "ocrlocal/detail/text_engine.h"

namespace quillorn::detail {

struct PpocrOptions {
    // Lines are read by this many threads at once.
    int threads = 2;
    // Pixels of the picture's corner colour added on every side before detection: text that
    // touches the edge of a selection is otherwise found in pieces or not at all.
    int border = 16;
    // Each box grows by this times its shorter side before it is cut out: the detector's boxes
    // hug small screen text so tightly that the recogniser loses the spaces between words.
    float boxGrowth = 0.2F;
    // The detector sees the picture scaled down until its longer side is at most this.
    int maxSide = 960;
    DbParams db;
    // Pieces read with a lower mean character probability are noise, not text.
    float minScore = 0.5F;
};

// The PP-OCRv4 mobile detector and recogniser on OpenCV's DNN module, with DB post-processing,
// greedy CTC decoding and the joining of pieces into lines.
class PpocrEngine : public TextEngine {
public:
    PpocrEngine(std::vector<std::filesystem::path> folders, PpocrOptions options);
    ~PpocrEngine() override;
    PpocrEngine(const PpocrEngine&) = delete;
    PpocrEngine& operator=(const PpocrEngine&) = delete;

    LocalRecognitionStatus Start() override;
    LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes) override;
    std::string ModelsLocation() const override;

private:
    struct Models;

    std::vector<std::filesystem::path> m_folders;
    PpocrOptions m_options;
    std::unique_ptr<Models> m_models;
};

}  // namespace quillorn::detail
