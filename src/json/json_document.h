#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/byte_buffer.h"
#include "json/json_kind.h"

namespace quillorn {

// One JSON value, asked and changed by JavaScript member-access paths: "name", "a.b",
// "list[0].text", "['key']". The value is held in a tree and each path is read as a chain of
// property lookups with JavaScript's rules (a missing member is undefined, a step through
// undefined or null fails); no text given to a document is ever run as code.
//
// All texts are code page 936 (AnsiText) and end at a NUL byte; a character that code page 936
// cannot hold comes back as "?". Failures are results (empty text, 0, false, JsonKind::Other,
// an empty list) and nothing is thrown.
//
// Copies share the value: a change made through one shows through the other until one of them
// parses (or initialises) again, which gives that document a value of its own. A moved-from
// document holds no value and every operation on it yields its failure result.
class JsonDocument {
public:
    // A new document holding an empty object.
    JsonDocument();
    JsonDocument(const JsonDocument& other);
    JsonDocument& operator=(const JsonDocument& other);
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    ~JsonDocument();

    // Drops the (possibly shared) value and starts afresh with an empty object.
    void Initialize();

    // Reads any JSON value from `text` into a fresh value. Invalid text, empty text and "null"
    // give false and leave null; so does nesting deeper than 10,000 levels.
    bool Parse(std::string_view text);
    // The same for UTF-8 text (a service's reply as it came), read up to a NUL; malformed bytes
    // become U+FFFD rather than failing the parse.
    bool ParseUtf8(std::string_view utf8);

    // The whole value as compact JSON text.
    AnsiText ToJsonText() const;

    // Sets the member at `path`: to `value` as a string, or with `asJson` to the JSON value
    // that `value` holds (empty standing for "{}"). Invalid JSON changes nothing.
    void SetMember(std::string_view path, std::string_view value, bool asJson);
    // Sets the member at `path` to the JSON value of `jsonText`; empty makes it undefined.
    void SetMemberJson(std::string_view path, std::string_view jsonText);
    // Sets the member at `path` to `number` as its number text holds it (six decimals).
    void SetMemberNumber(std::string_view path, double number);

    // A number as a double, true as -1; anything else and failures 0.
    double GetNumber(std::string_view path) const;
    // The member as compact JSON text; empty for a missing member or a failure.
    AnsiText GetMemberJson(std::string_view path) const;
    // With `asJson`, the member as compact JSON text. Otherwise a string's text, a number as
    // number text ("%lf" without trailing zeros, "3", "0.333333"), and empty text for anything
    // else. A path beginning with "[" is taken as it stands, others after a ".".
    AnsiText GetText(std::string_view path, bool asJson) const;
    // GetText without `asJson`, in UTF-8: the way to read a text that code page 936 may not hold
    // (a recognised line in Korean, an emoji). The path is code page 936 as everywhere.
    std::string GetUtf8Text(std::string_view path) const;
    // A new document holding a copy of the member (null when there is none).
    JsonDocument GetMemberDocument(std::string_view path) const;
    // Elements of an array, own members of an object; -2 for null or a missing last member; 0
    // for a path that cannot be evaluated and for other values. The empty path is the value.
    std::int32_t Count(std::string_view path) const;

    // Makes the value at `path` (empty: the value itself) an array unless it is one, then
    // appends `value` as a string, or with `asJson` the JSON value it holds (empty: nothing).
    void AppendToArray(std::string_view value, std::string_view path, bool asJson);
    // Element `index` of the value at `path` (empty: the value itself) in a new document.
    JsonDocument GetElementDocument(std::int32_t index, std::string_view path) const;
    // Element `index` of the value at `path` as JSON text, or as a string's text (a number
    // element then gives empty text).
    AnsiText GetElementText(std::int32_t index, std::string_view path, bool asJson) const;
    // Element `index` of the value itself, set to `value` (string, or JSON with `asJson`).
    void SetElement(std::int32_t index, std::string_view value, bool asJson);
    // Removes element `index` of an array value; later elements move down (as splice does, a
    // negative index counts from the end).
    void RemoveElement(std::int32_t index);
    void DeleteMember(std::string_view path);
    // Null and Object make the value an empty object, Array an empty array; others do nothing.
    void Reset(JsonKind kind);
    // Replaces the value by `value` (string, or JSON with `asJson`).
    void SetRoot(std::string_view value, bool asJson);
    // True when the member exists and is not null.
    bool HasMember(std::string_view path) const;
    // Replaces `names` by the own member names (array indices for an array) of the value at
    // `path` (empty: the value itself), in order, and returns how many there are.
    std::int32_t MemberNames(std::vector<AnsiText>& names, std::string_view path) const;
    // Null for null or a missing last member; Number, Text, Object, Array; Other for truth
    // values and paths that cannot be evaluated. The empty path is the value.
    JsonKind KindOf(std::string_view path) const;
    // Makes the value an empty object.
    void Clear();

private:
    struct State;
    bool ParseTree(const std::string& utf8);
    std::shared_ptr<State> m_state;
};

}  // namespace quillorn
