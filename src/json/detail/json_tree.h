#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillorn {

// The value a document holds. Members keep the order in which they were parsed or first added.
// Every number is a double, as JavaScript sees it: integers beyond 2^53 are rounded on parsing.
// Two states that JSON text cannot express are kept in otherwise unused kinds: an object member
// or array element whose value is undefined (discarded), and a hole left in an array by growing it
// past its end or deleting an element (binary). JSON text writes both as null inside arrays.
using JsonTree = nlohmann::ordered_json;

// Deeper nesting than this is refused when parsing: no real reply comes near it, and it bounds
// what a hostile reply can make the document build.
inline constexpr std::size_t kMaxJsonDepth = 10000;

inline bool IsUndefined(const JsonTree& value) {
    return value.is_discarded();
}
inline bool IsHole(const JsonTree& value) {
    return value.is_binary();
}
inline bool IsAbsent(const JsonTree& value) {
    return IsUndefined(value) || IsHole(value);
}
inline JsonTree MakeUndefined() {
    return JsonTree(JsonTree::value_t::discarded);
}
inline JsonTree MakeHole() {
    return JsonTree::binary(JsonTree::binary_t::container_type{});
}

// Reads one JSON value (ECMA-404, white space around it, nothing else) from UTF-8 text. Never
// throws; invalid text and nesting beyond kMaxJsonDepth yield nothing.
std::optional<JsonTree> ParseJsonTree(std::string_view utf8);

}  // namespace quillorn
