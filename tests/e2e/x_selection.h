#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quillorn::e2e {

// The text a selection ("CLIPBOARD", "PRIMARY") holds as UTF-8, asked of its owner by a client
// of its own, as any pasting program asks; nullopt when nobody owns it or no answer comes.
std::optional<std::string> ReadSelection(
    const std::string& display, const std::string& selection,
    std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace quillorn::e2e
