#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillorn::detail {

// Returns a copy of the serialised ONNX model (ModelProto) whose first graph input is declared
// with exactly the given dimensions, everything else byte for byte as it was. OpenCV's importer
// folds the shape arithmetic of a graph whose input is static, so a model rewritten for each input
// size imports into a net that gives right results for that size. Works on the protobuf wire
// format, without a protobuf library. Returns an empty string when the bytes are no such model.
std::string WithInputShape(std::string_view model, std::span<const std::int64_t> dims);

}  // namespace quillorn::detail
