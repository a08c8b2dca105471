#pragma once

#include <optional>
#include <string_view>

namespace quillorn {

// The three recognition engines, as the command line, the settings and the log name them.
enum class EngineKind { kLocal, kBaidu, kPaddle };

// "local", "baidu" or "paddle".
std::string_view EngineName(EngineKind engine);

// The engine of that exact name, or nothing.
std::optional<EngineKind> EngineFromName(std::string_view name);

}  // namespace quillorn
