#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillorn {

// One property access of a path: the property name as JavaScript would convert the accessor to
// a string, and the array index that name denotes when it is a canonical one.
struct JsonPathStep {
    std::string key;
    std::optional<std::uint32_t> index;
};

// How a caller's path is joined to the document's value.
enum class PathJoin {
    Dotted,              // "." path
    DottedOrRoot,        // "." path, and the empty path for the value itself
    BracketAware,        // path as is when it begins with "[", otherwise "." path
    BracketAwareOrRoot,  // the same, and the empty path for the value itself
};

// Reads a path of member accesses: ".name", "[12]", "['key']" and "[\"key\"]" with JavaScript
// string escapes, white space between tokens. `utf8Path` is the caller's path in UTF-8. Anything
// that is not such a path (calls, operators, unbalanced brackets or quotes) yields nothing, so no
// caller text can become more than a chain of lookups.
std::optional<std::vector<JsonPathStep>> ParseJsonPath(std::string_view utf8Path, PathJoin join);

// The step for a property name, with its array index when it is one.
JsonPathStep MakePathStep(std::string key);

}  // namespace quillorn
