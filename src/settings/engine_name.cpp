#include "settings/engine_name.h"

#include <array>
#include <utility>

namespace quillorn {
namespace {

constexpr std::array<std::pair<OcrEngine, std::string_view>, 3> kEngineNames{{
    {OcrEngine::kLocal, "local"},
    {OcrEngine::kBaidu, "baidu"},
    {OcrEngine::kPaddle, "paddle"},
}};

}  // namespace

std::string_view OcrEngineName(OcrEngine engine) {
    for (const auto& [known, name] : kEngineNames) {
        if (known == engine) {
            return name;
        }
    }
    return {};
}

std::optional<OcrEngine> OcrEngineFromName(std::string_view name) {
    for (const auto& [engine, known] : kEngineNames) {
        if (known == name) {
            return engine;
        }
    }
    return std::nullopt;
}

}  // namespace quillorn
