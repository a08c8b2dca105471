#include "recognition/engine_name.h"

#include <array>
#include <utility>

namespace quillorn {
namespace {

constexpr std::array<std::pair<EngineKind, std::string_view>, 3> kNames = {{
    {EngineKind::kLocal, "local"},
    {EngineKind::kBaidu, "baidu"},
    {EngineKind::kPaddle, "paddle"},
}};

}  // namespace

std::string_view EngineName(EngineKind engine) {
    for (const auto& [kind, name] : kNames) {
        if (kind == engine) {
            return name;
        }
    }
    return kNames.front().second;
}

std::optional<EngineKind> EngineFromName(std::string_view name) {
    for (const auto& [kind, known] : kNames) {
        if (known == name) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace quillorn
