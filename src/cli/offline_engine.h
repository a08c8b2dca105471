#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/recognition_engine.h"

namespace quillorn {

// local, which picks an offline engine by itself, or ppocr or tesseract.
bool IsOfflineEngineName(std::string_view name);

// The offline engine of that name, or null with the reason in error where it is not built.
std::unique_ptr<RecognitionEngine> MakeOfflineEngine(std::string_view name, std::string& error);

// The --engine paragraph of --help, which names the engines this build has.
std::string_view EngineOptionText();

}  // namespace quillorn
