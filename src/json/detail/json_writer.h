#pragma once

#include <optional>
#include <string>

#include "json/detail/json_tree.h"

namespace quillorn {

// The value as JSON.stringify writes it without replacer or indentation: compact, members in
// their order, undefined members left out, undefined and holes in arrays as null, numbers as
// ECMAScript writes them, strings escaped as JSON.stringify does (lone surrogates as \udxxx).
// An undefined value has no JSON text. Works without recursion, so any depth is safe.
std::optional<std::string> WriteJson(const JsonTree& value);

}  // namespace quillorn
