#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

enum class LocalRecognitionStatus {
    Ok,               // lines holds at least one line
    EmptyPage,        // the image was read, but it holds no text; lines is empty
    ModelsMissing,    // chi_sim or eng traineddata is not in the model folder
    ImageUnreadable,  // the bytes are no BMP, PNG or JPEG image that can be decoded
    ImageTooLarge,    // the engine refused the picture: a side beyond what it takes
};

struct LocalRecognition {
    LocalRecognitionStatus status = LocalRecognitionStatus::ImageUnreadable;
    std::vector<std::string> lines;  // UTF-8, one per text line, in reading order
};

struct LocalRecognizerOptions {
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

// A short English description of a status, for logs and the command line.
std::string_view LocalRecognitionStatusText(LocalRecognitionStatus status);

// $TESSDATA_PREFIX when it is set and not empty, else the folder of Debian's model packages.
std::filesystem::path DefaultModelDirectory();

// Offline recognition of Chinese and English screen text with Tesseract's LSTM models. The engine
// loads its models on the first call (tens of megabytes, about a second), so call it from a worker
// thread; later calls reuse the warm engine. Calls are serialised: one recognition at a time.
class LocalRecognizer {
public:
    explicit LocalRecognizer(std::filesystem::path modelDirectory = DefaultModelDirectory(),
                             LocalRecognizerOptions options = {});
    ~LocalRecognizer();
    LocalRecognizer(const LocalRecognizer&) = delete;
    LocalRecognizer& operator=(const LocalRecognizer&) = delete;

    // Loads the models now instead of on the first recognition. Returns Ok or ModelsMissing.
    LocalRecognitionStatus Start();

    // Recognises an encoded image (BMP, PNG or JPEG file bytes).
    LocalRecognition Recognize(std::span<const std::uint8_t> imageBytes);

    const std::filesystem::path& modelDirectory() const { return m_modelDirectory; }

private:
    struct Engine;

    LocalRecognitionStatus StartLocked();

    std::filesystem::path m_modelDirectory;
    LocalRecognizerOptions m_options;
    std::mutex m_mutex;
    std::unique_ptr<Engine> m_engine;
};

}  // namespace quillorn
