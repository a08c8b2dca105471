#include "json/detail/json_eval.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "json/detail/js_string.h"

namespace quillorn {

namespace {

// Growing an array by index or length fills the gap with holes; a sparse array costs the engine
// nothing, but here every hole is stored, so one assignment may not add more than this many.
constexpr std::size_t kMaxHolesPerAssignment = std::size_t{1} << 20;

JsValue Undefined() {
    JsValue v;
    v.kind = JsValue::Kind::Undefined;
    return v;
}

JsValue NodeValue(JsonTree& node) {
    if (IsAbsent(node)) {
        return Undefined();
    }
    JsValue v;
    v.kind = JsValue::Kind::Node;
    v.node = &node;
    return v;
}

JsValue NumberValue(double number) {
    JsValue v;
    v.kind = JsValue::Kind::Number;
    v.number = number;
    return v;
}

JsValue StringValue(std::string text) {
    JsValue v;
    v.kind = JsValue::Kind::String;
    v.text = std::move(text);
    return v;
}

JsValue StringProperty(const std::string& text, const JsonPathStep& step) {
    if (step.key == "length") {
        return NumberValue(static_cast<double>(Utf16Length(text)));
    }
    if (step.index) {
        if (auto unit = Utf16UnitAt(text, *step.index)) {
            return StringValue(std::move(*unit));
        }
    }
    return Undefined();
}

// Own properties only: inherited members of the prototypes (toString, constructor, ...) are not
// modelled and read as missing.
JsValue GetProperty(const JsValue& base, const JsonPathStep& step) {
    if (base.kind == JsValue::Kind::String) {
        return StringProperty(base.text, step);
    }
    if (base.kind != JsValue::Kind::Node) {
        return Undefined();
    }
    JsonTree& node = *base.node;
    if (node.is_object()) {
        auto& members = node.get_ref<JsonTree::object_t&>();
        const auto found = members.find(step.key);
        return found == members.end() ? Undefined() : NodeValue(found->second);
    }
    if (node.is_array()) {
        auto& items = node.get_ref<JsonTree::array_t&>();
        if (step.index) {
            return *step.index < items.size() ? NodeValue(items[*step.index]) : Undefined();
        }
        return step.key == "length" ? NumberValue(static_cast<double>(items.size())) : Undefined();
    }
    if (node.is_string()) {
        return StringProperty(node.get_ref<const std::string&>(), step);
    }
    return Undefined();
}

JsValue EvaluateSteps(JsonTree& root, std::span<const JsonPathStep> steps) {
    JsValue current = NodeValue(root);
    for (const JsonPathStep& step : steps) {
        if (current.IsNullish()) {
            return JsValue{};
        }
        current = GetProperty(current, step);
    }
    return current;
}

// ToNumber of a value assigned to "length"; containers are not converted.
std::optional<double> LengthNumber(const JsonTree& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_null()) {
        return 0.0;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto first = text.find_first_not_of(" \t\n\v\f\r");
        if (first == std::string::npos) {
            return 0.0;
        }
        const char* start = text.c_str() + first;
        char* end = nullptr;
        const double number = std::strtod(start, &end);
        if (end == start ||
            std::string_view(end).find_first_not_of(" \t\n\v\f\r") != std::string_view::npos) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

bool Resize(JsonTree::array_t& items, std::size_t length) {
    if (length > items.size() && length - items.size() > kMaxHolesPerAssignment) {
        return false;
    }
    if (length < items.size()) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(length), items.end());
    }
    while (items.size() < length) {
        items.push_back(MakeHole());
    }
    return true;
}

bool AssignToArray(JsonTree::array_t& items, const JsonPathStep& step, JsonTree value) {
    if (step.index) {
        if (*step.index >= items.size() && !Resize(items, *step.index + std::size_t{1})) {
            return false;
        }
        items[*step.index] = std::move(value);
        return true;
    }
    if (step.key == "length") {
        // A length that is no whole number in [0, 2^32 - 1] is a RangeError.
        const auto length = LengthNumber(value);
        if (!length || !(*length >= 0) || *length > 4294967295.0 ||
            std::floor(*length) != *length) {
            return false;
        }
        return Resize(items, static_cast<std::size_t>(*length));
    }
    // Named properties of an array are never written as JSON; they are not kept.
    return false;
}

// What a change through `steps` works on: the container the last step names a member of. False
// when the path cannot be evaluated; a null container with true when the parent is a primitive,
// where JavaScript ignores the change.
bool ParentOfLastStep(JsonTree& root, std::span<const JsonPathStep> steps, JsonTree*& parent) {
    parent = nullptr;
    if (steps.empty()) {
        return false;
    }
    const JsValue base = EvaluateSteps(root, steps.first(steps.size() - 1));
    if (base.IsFailure() || base.IsNullish()) {
        return false;
    }
    if (base.kind == JsValue::Kind::Node) {
        parent = base.node;
    }
    return true;
}

// Applies `change` to the parent of the last step and that step; a primitive parent ignores the
// change, as JavaScript does.
template <typename Change>
bool ChangeLastStep(JsonTree& root, std::span<const JsonPathStep> steps, Change change) {
    JsonTree* parent = nullptr;
    if (!ParentOfLastStep(root, steps, parent)) {
        return false;
    }
    return parent == nullptr || change(*parent, steps.back());
}

}  // namespace

JsValue EvaluatePath(JsonTree& root, std::span<const JsonPathStep> steps) {
    return EvaluateSteps(root, steps);
}

bool AssignPath(JsonTree& root, std::span<const JsonPathStep> steps, JsonTree value) {
    return ChangeLastStep(root, steps, [&value](JsonTree& node, const JsonPathStep& step) {
        if (node.is_object()) {
            node[step.key] = std::move(value);
            return true;
        }
        if (node.is_array()) {
            return AssignToArray(node.get_ref<JsonTree::array_t&>(), step, std::move(value));
        }
        return true;
    });
}

bool DeletePath(JsonTree& root, std::span<const JsonPathStep> steps) {
    return ChangeLastStep(root, steps, [](JsonTree& node, const JsonPathStep& step) {
        if (node.is_object()) {
            node.get_ref<JsonTree::object_t&>().erase(step.key);
        } else if (node.is_array()) {
            // Deleting an element leaves a hole; the later elements keep their places.
            auto& items = node.get_ref<JsonTree::array_t&>();
            if (step.index && *step.index < items.size()) {
                items[*step.index] = MakeHole();
            }
        }
        return true;
    });
}

}  // namespace quillorn
