#include "json/json_document.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "codec/text_codec.h"
#include "codec/utf8_sanitize.h"
#include "json/detail/json_eval.h"
#include "json/detail/json_path.h"
#include "json/detail/json_tree.h"
#include "json/detail/json_writer.h"
#include "json/detail/number_text.h"

namespace quillorn {

struct JsonDocument::State {
    JsonTree root = JsonTree::object();
};

namespace {

using Steps = std::vector<JsonPathStep>;

// The program's texts end at the first NUL, as the C strings they stand for.
std::string_view UntilNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Code page 936 to the tree's UTF-8. ASCII is the same in both, and paths and replies mostly are.
std::string ToTree(std::string_view ansi) {
    ansi = UntilNul(ansi);
    return IsAscii(ansi) ? std::string(ansi) : AnsiToUtf8(ansi);
}

// The tree's UTF-8 as well-formed UTF-8: a lone surrogate half, which a JSON escape can hold,
// is one character that no encoder takes, so it becomes one U+FFFD.
std::string CleanUtf8(std::string_view utf8) {
    std::string clean;
    clean.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) == 0xED && i + 2 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0xA0) {
            clean += "\xEF\xBF\xBD";
            i += 2;
        } else {
            clean += utf8[i];
        }
    }
    return clean;
}

// The tree's UTF-8 back to code page 936; the replacement character becomes one "?" like any
// other character that code page 936 cannot hold.
AnsiText ToAnsi(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return AnsiText(UntilNul(utf8));
    }
    return Utf8ToAnsi(CleanUtf8(utf8));
}

std::optional<Steps> PathSteps(std::string_view path, PathJoin join) {
    return ParseJsonPath(ToTree(path), join);
}

JsValue Evaluate(JsonTree& root, std::string_view path, PathJoin join) {
    const auto steps = PathSteps(path, join);
    return steps ? EvaluatePath(root, *steps) : JsValue{};
}

// A value given as text: a string as it stands, or with `asJson` the JSON value it holds.
std::optional<JsonTree> ValueFromText(std::string_view value, bool asJson) {
    if (!asJson) {
        return JsonTree(ToTree(value));
    }
    return ParseJsonTree(ToTree(value));
}

const std::string* StringOf(const JsValue& v) {
    if (v.kind == JsValue::Kind::String) {
        return &v.text;
    }
    if (v.kind == JsValue::Kind::Node && v.node->is_string()) {
        return &v.node->get_ref<const std::string&>();
    }
    return nullptr;
}

AnsiText TextResult(const JsValue& v) {
    const std::string* text = StringOf(v);
    return text != nullptr ? ToAnsi(*text) : AnsiText{};
}

std::optional<double> NumberOf(const JsValue& v) {
    if (v.kind == JsValue::Kind::Number) {
        return v.number;
    }
    if (v.kind == JsValue::Kind::Node && v.node->is_number()) {
        return v.node->get<double>();
    }
    return std::nullopt;
}

double NumberResult(const JsValue& v) {
    if (const auto number = NumberOf(v)) {
        return *number;
    }
    // Truth values cross as automation booleans, where true is -1.
    if (v.kind == JsValue::Kind::Node && v.node->is_boolean()) {
        return v.node->get<bool>() ? -1.0 : 0.0;
    }
    return 0;
}

AnsiText JsonResult(const JsValue& v) {
    std::optional<std::string> json;
    if (v.kind == JsValue::Kind::Node) {
        json = WriteJson(*v.node);
    } else if (v.kind == JsValue::Kind::Number) {
        json = WriteJson(JsonTree(v.number));
    } else if (v.kind == JsValue::Kind::String) {
        json = WriteJson(JsonTree(v.text));
    }
    return json ? ToAnsi(*json) : AnsiText{};
}

JsonKind KindResult(const JsValue& v) {
    if (v.IsFailure()) {
        return JsonKind::Other;
    }
    if (v.IsNullish()) {
        return JsonKind::Null;
    }
    switch (v.kind) {
        case JsValue::Kind::Number:
            return JsonKind::Number;
        case JsValue::Kind::String:
            return JsonKind::Text;
        default:
            break;
    }
    if (v.node->is_number()) {
        return JsonKind::Number;
    }
    if (v.node->is_string()) {
        return JsonKind::Text;
    }
    if (v.node->is_object()) {
        return JsonKind::Object;
    }
    return v.node->is_array() ? JsonKind::Array : JsonKind::Other;
}

// The names a for-in loop yields: own member names, or the indices of an array's elements
// (holes are skipped). Other values yield none.
std::vector<std::string> EnumeratedNames(const JsValue& v) {
    std::vector<std::string> names;
    if (v.kind != JsValue::Kind::Node) {
        return names;
    }
    if (v.node->is_object()) {
        for (const auto& member : v.node->get_ref<const JsonTree::object_t&>()) {
            names.push_back(member.first);
        }
    } else if (v.node->is_array()) {
        const auto& items = v.node->get_ref<const JsonTree::array_t&>();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!IsHole(items[i])) {
                names.push_back(std::to_string(i));
            }
        }
    }
    return names;
}

std::int32_t EnumeratedCount(const JsValue& v) {
    if (v.kind != JsValue::Kind::Node) {
        return 0;
    }
    if (v.node->is_object()) {
        return static_cast<std::int32_t>(v.node->size());
    }
    if (!v.node->is_array()) {
        return 0;
    }
    std::int32_t count = 0;
    for (const JsonTree& item : v.node->get_ref<const JsonTree::array_t&>()) {
        count += IsHole(item) ? 0 : 1;
    }
    return count;
}

std::optional<Steps> ElementSteps(std::int32_t index, std::string_view path) {
    auto steps = PathSteps(path, PathJoin::DottedOrRoot);
    if (steps) {
        steps->push_back(MakePathStep(std::to_string(index)));
    }
    return steps;
}

// Every public operation runs through this: whatever goes wrong inside (out of memory on a huge
// reply included) ends as the operation's failure result.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

JsonDocument::JsonDocument() {
    Initialize();
}
JsonDocument::JsonDocument(const JsonDocument& other) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument& other) = default;
JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;
JsonDocument::~JsonDocument() = default;

void JsonDocument::Initialize() {
    Guarded([&] { m_state = std::make_shared<State>(); });
}

bool JsonDocument::Parse(std::string_view text) {
    return ParseTree(ToTree(text));
}

bool JsonDocument::ParseUtf8(std::string_view utf8) {
    utf8 = UntilNul(utf8);
    return ParseTree(
        SanitizeUtf8(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size())));
}

bool JsonDocument::ParseTree(const std::string& utf8) {
    if (!m_state) {
        return false;
    }
    return Guarded(false, [&] {
        // A fresh value for this document alone: copies made before keep the old one.
        auto fresh = std::make_shared<State>();
        fresh->root = nullptr;
        m_state = fresh;
        if (auto tree = ParseJsonTree(utf8)) {
            fresh->root = std::move(*tree);
        }
        return !fresh->root.is_null();
    });
}

AnsiText JsonDocument::ToJsonText() const {
    return Guarded(AnsiText{}, [&] {
        return m_state ? JsonResult(EvaluatePath(m_state->root, {})) : AnsiText{};
    });
}

void JsonDocument::SetMember(std::string_view path, std::string_view value, bool asJson) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        const auto steps = PathSteps(path, PathJoin::Dotted);
        auto tree = ValueFromText(asJson && UntilNul(value).empty() ? "{}" : value, asJson);
        if (steps && tree) {
            AssignPath(m_state->root, *steps, std::move(*tree));
        }
    });
}

void JsonDocument::SetMemberJson(std::string_view path, std::string_view jsonText) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        const auto steps = PathSteps(path, PathJoin::Dotted);
        auto tree = UntilNul(jsonText).empty() ? std::optional<JsonTree>(MakeUndefined())
                                               : ValueFromText(jsonText, true);
        if (steps && tree) {
            AssignPath(m_state->root, *steps, std::move(*tree));
        }
    });
}

void JsonDocument::SetMemberNumber(std::string_view path, double number) {
    Guarded([&] {
        // The number travels as its number text, so it keeps six decimals at most; the text of
        // a non-finite number is no number at all and assigns nothing.
        if (!m_state || !std::isfinite(number)) {
            return;
        }
        const auto steps = PathSteps(path, PathJoin::Dotted);
        if (steps) {
            const std::string text = NumberText(number);
            AssignPath(m_state->root, *steps, JsonTree(std::strtod(text.c_str(), nullptr)));
        }
    });
}

double JsonDocument::GetNumber(std::string_view path) const {
    return Guarded(0.0, [&] {
        return m_state ? NumberResult(Evaluate(m_state->root, path, PathJoin::Dotted)) : 0.0;
    });
}

AnsiText JsonDocument::GetMemberJson(std::string_view path) const {
    return Guarded(AnsiText{}, [&] {
        return m_state ? JsonResult(Evaluate(m_state->root, path, PathJoin::Dotted)) : AnsiText{};
    });
}

std::string JsonDocument::GetUtf8Text(std::string_view path) const {
    return Guarded(std::string{}, [&] {
        path = UntilNul(path);
        if (!m_state || path.empty()) {
            return std::string{};
        }
        const JsValue v = Evaluate(m_state->root, path, PathJoin::BracketAware);
        if (path.front() != '[') {
            if (const auto number = NumberOf(v)) {
                return NumberText(*number);
            }
        }
        const std::string* text = StringOf(v);
        return text != nullptr ? std::string(UntilNul(CleanUtf8(*text))) : std::string{};
    });
}

AnsiText JsonDocument::GetText(std::string_view path, bool asJson) const {
    return Guarded(AnsiText{}, [&] {
        path = UntilNul(path);
        if (!m_state || path.empty()) {
            return AnsiText{};
        }
        const JsValue v = Evaluate(m_state->root, path, PathJoin::BracketAware);
        if (asJson) {
            return JsonResult(v);
        }
        // The number check takes the path after a "." as KindOf does; a path that begins with
        // "[" is no such path, so a number read through it gives no text.
        if (path.front() != '[') {
            if (const auto number = NumberOf(v)) {
                return NumberText(*number);
            }
        }
        return TextResult(v);
    });
}

JsonDocument JsonDocument::GetMemberDocument(std::string_view path) const {
    JsonDocument member;
    Guarded([&] {
        const AnsiText json =
            m_state ? JsonResult(Evaluate(m_state->root, path, PathJoin::BracketAware)) : "";
        member.Parse(json);
    });
    return member;
}

std::int32_t JsonDocument::Count(std::string_view path) const {
    return Guarded(std::int32_t{0}, [&]() -> std::int32_t {
        if (!m_state) {
            return 0;
        }
        const JsValue v = Evaluate(m_state->root, path, PathJoin::BracketAwareOrRoot);
        if (v.IsFailure()) {
            return 0;
        }
        return v.IsNullish() ? -2 : EnumeratedCount(v);
    });
}

void JsonDocument::AppendToArray(std::string_view value, std::string_view path, bool asJson) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        const auto steps = PathSteps(path, PathJoin::DottedOrRoot);
        const bool appendsNothing = asJson && UntilNul(value).empty();
        auto item = appendsNothing ? std::optional<JsonTree>() : ValueFromText(value, asJson);
        if (!steps || (!appendsNothing && !item)) {
            return;
        }
        JsValue target = EvaluatePath(m_state->root, *steps);
        if (target.IsFailure()) {
            return;
        }
        if (target.kind != JsValue::Kind::Node || !target.node->is_array()) {
            if (steps->empty()) {
                m_state->root = JsonTree::array();
            } else if (!AssignPath(m_state->root, *steps, JsonTree::array())) {
                return;
            }
            target = EvaluatePath(m_state->root, *steps);
            if (target.kind != JsValue::Kind::Node || !target.node->is_array()) {
                return;
            }
        }
        if (item) {
            target.node->push_back(std::move(*item));
        }
    });
}

JsonDocument JsonDocument::GetElementDocument(std::int32_t index, std::string_view path) const {
    JsonDocument element;
    Guarded([&] {
        AnsiText json;
        if (m_state) {
            if (const auto steps = ElementSteps(index, path)) {
                json = JsonResult(EvaluatePath(m_state->root, *steps));
            }
        }
        element.Parse(json);
    });
    return element;
}

AnsiText JsonDocument::GetElementText(std::int32_t index, std::string_view path,
                                      bool asJson) const {
    return Guarded(AnsiText{}, [&] {
        const auto steps = m_state ? ElementSteps(index, path) : std::nullopt;
        if (!steps) {
            return AnsiText{};
        }
        const JsValue v = EvaluatePath(m_state->root, *steps);
        return asJson ? JsonResult(v) : TextResult(v);
    });
}

void JsonDocument::SetElement(std::int32_t index, std::string_view value, bool asJson) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        if (auto tree = ValueFromText(value, asJson)) {
            const JsonPathStep step = MakePathStep(std::to_string(index));
            AssignPath(m_state->root, std::span(&step, 1), std::move(*tree));
        }
    });
}

void JsonDocument::RemoveElement(std::int32_t index) {
    Guarded([&] {
        if (!m_state || !m_state->root.is_array()) {
            return;
        }
        auto& items = m_state->root.get_ref<JsonTree::array_t&>();
        const auto size = static_cast<std::int64_t>(items.size());
        std::int64_t start = index;
        start = start < 0 ? std::max<std::int64_t>(size + start, 0) : std::min(start, size);
        if (start < size) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(start));
        }
    });
}

void JsonDocument::DeleteMember(std::string_view path) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        if (const auto steps = PathSteps(path, PathJoin::Dotted)) {
            DeletePath(m_state->root, *steps);
        }
    });
}

void JsonDocument::Reset(JsonKind kind) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        if (kind == JsonKind::Null || kind == JsonKind::Object) {
            m_state->root = JsonTree::object();
        } else if (kind == JsonKind::Array) {
            m_state->root = JsonTree::array();
        }
    });
}

void JsonDocument::SetRoot(std::string_view value, bool asJson) {
    Guarded([&] {
        if (!m_state) {
            return;
        }
        if (auto tree = ValueFromText(value, asJson)) {
            m_state->root = std::move(*tree);
        }
    });
}

bool JsonDocument::HasMember(std::string_view path) const {
    return Guarded(false, [&] {
        if (!m_state) {
            return false;
        }
        const JsValue v = Evaluate(m_state->root, path, PathJoin::Dotted);
        return !v.IsFailure() && !v.IsNullish();
    });
}

std::int32_t JsonDocument::MemberNames(std::vector<AnsiText>& names, std::string_view path) const {
    names.clear();
    return Guarded(std::int32_t{0}, [&] {
        if (!m_state) {
            return std::int32_t{0};
        }
        // Each name is listed whole: a name holding "," or one of the engine's own member names
        // stays one entry.
        std::vector<AnsiText> listed;
        for (const std::string& name :
             EnumeratedNames(Evaluate(m_state->root, path, PathJoin::DottedOrRoot))) {
            listed.push_back(ToAnsi(name));
        }
        names = std::move(listed);
        return static_cast<std::int32_t>(names.size());
    });
}

JsonKind JsonDocument::KindOf(std::string_view path) const {
    return Guarded(JsonKind::Other, [&] {
        return m_state ? KindResult(Evaluate(m_state->root, path, PathJoin::DottedOrRoot))
                       : JsonKind::Other;
    });
}

void JsonDocument::Clear() {
    Guarded([&] {
        if (m_state) {
            m_state->root = JsonTree::object();
        }
    });
}

}  // namespace quillorn
