#include <array>

#include "cli/offline_engine.h"

namespace quillorn {

// The names the offline engine answers to where it is built ("automatic" is local's other name).
bool IsOfflineEngineName(std::string_view name) {
    constexpr std::array<std::string_view, 4> kNames{"local", "automatic", "ppocr", "tesseract"};
    for (const std::string_view known : kNames) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// The offline engine is not built for Windows; the default engine is still local, so that no
// picture ever goes to a web service unless the command line asks for one.
std::unique_ptr<RecognitionEngine> MakeOfflineEngine(std::string_view name, std::string& error) {
    error = "the offline engine (" + std::string(name) +
            ") is not available on Windows; use --engine baidu or --engine paddle";
    return nullptr;
}

std::string_view EngineOptionText() {
    return "  --engine NAME    baidu: the Baidu OCR service with the keys and token of the\n"
           "                   settings file. paddle: the free PaddleHub service.\n"
           "                   local, ppocr and tesseract (local is the default) are the\n"
           "                   offline engines, which are not available on Windows.\n";
}

}  // namespace quillorn
