#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quillorn::detail {

// The converted model files that scripts/fetch-ppocr-models.sh installs into a models folder.
inline constexpr const char* kPpocrDetectorFile = "ch_PP-OCRv4_det_opencv.onnx";
inline constexpr const char* kPpocrRecognizerFile = "ch_PP-OCRv4_rec_opencv_anywidth.onnx";
inline constexpr const char* kPpocrKeysFile = "ppocr_keys_v1.txt";

struct PpocrModelFiles {
    std::filesystem::path detector;
    std::filesystem::path recognizer;
    std::filesystem::path keys;
};

// The first of the folders that holds all three files; a folder with only some of them is
// passed over, so a half-finished installation does not hide a complete one.
std::optional<PpocrModelFiles> FindPpocrModels(const std::vector<std::filesystem::path>& folders);

}  // namespace quillorn::detail
