#pragma once

#include <optional>
#include <string_view>

namespace quillorn {

// The three ways of turning a picture into text, as the [options] key Engine, the command lines
// and the log name them.
enum class OcrEngine { kLocal, kBaidu, kPaddle };

// "local", "baidu", "paddle".
std::string_view OcrEngineName(OcrEngine engine);
// The engine of that exact name, or none.
std::optional<OcrEngine> OcrEngineFromName(std::string_view name);

}  // namespace quillorn
