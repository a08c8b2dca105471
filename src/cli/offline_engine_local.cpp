#include "cli/local_engine.h"
#include "cli/offline_engine.h"

namespace quillorn {

bool IsOfflineEngineName(std::string_view name) {
    LocalEngineKind kind = LocalEngineKind::Automatic;
    return ParseLocalEngineName(name, kind);
}

std::unique_ptr<RecognitionEngine> MakeOfflineEngine(std::string_view name, std::string& error) {
    LocalEngineKind kind = LocalEngineKind::Automatic;
    if (!ParseLocalEngineName(name, kind)) {
        error = "unknown engine " + std::string(name);
        return nullptr;
    }
    return std::make_unique<LocalEngine>(kind);
}

std::string_view EngineOptionText() {
    return "  --engine NAME    local (default): offline recognition of Chinese and English,\n"
           "                   no key and no network needed: ppocr when its models are\n"
           "                   installed, else tesseract.\n"
           "                   ppocr: the PP-OCR models, found in models/ beside the program,\n"
           "                   in share/quillorn/models of the installation or in\n"
           "                   $XDG_DATA_HOME/quillorn/models.\n"
           "                   tesseract: Tesseract with the chi_sim and eng models of\n"
           "                   $TESSDATA_PREFIX, else of Debian's tessdata folder.\n"
           "                   baidu: the Baidu OCR service with the keys and token of the\n"
           "                   settings file. paddle: the free PaddleHub service.\n";
}

}  // namespace quillorn
