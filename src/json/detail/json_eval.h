#pragma once

#include <span>
#include <string>

#include "json/detail/json_path.h"
#include "json/detail/json_tree.h"

namespace quillorn {

// What evaluating a path gives, with JavaScript's rules: a missing member is undefined, a step
// through undefined or null is a failure (a TypeError in the engine), and "length" and indexing
// of a string give values that are not in the tree.
struct JsValue {
    enum class Kind { Failure, Undefined, Node, Number, String };
    Kind kind = Kind::Failure;
    JsonTree* node = nullptr;  // Kind::Node: never undefined or a hole
    double number = 0;         // Kind::Number
    std::string text;          // Kind::String, UTF-8

    bool IsFailure() const { return kind == Kind::Failure; }
    bool IsNullish() const {
        return kind == Kind::Undefined || (kind == Kind::Node && node->is_null());
    }
};

// Follows the steps from the root.
JsValue EvaluatePath(JsonTree& root, std::span<const JsonPathStep> steps);

// "base.path = value". False when the assignment fails and nothing changed; an assignment that
// JavaScript silently ignores (a property of a number or a string) changes nothing and succeeds.
bool AssignPath(JsonTree& root, std::span<const JsonPathStep> steps, JsonTree value);

// "delete base.path". False when the base cannot be reached.
bool DeletePath(JsonTree& root, std::span<const JsonPathStep> steps);

}  // namespace quillorn
