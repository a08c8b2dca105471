#pragma once

#include <filesystem>
#include <string_view>

namespace quillorn {

// The file a write should replace: the target of a symbolic link rather than the link itself, so
// that a settings file kept elsewhere through a link stays there.
std::filesystem::path ResolveTarget(const std::filesystem::path& path);

// ".<name><suffix>": the hidden files that go with the settings file (its lock, the temporaries
// of a save), beside it.
std::filesystem::path HiddenName(const std::filesystem::path& target, std::string_view suffix);

}  // namespace quillorn
