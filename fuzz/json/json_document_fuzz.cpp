// Every reply of the OCR services goes through JsonDocument. The input is the reply text up to
// its first NUL (where the program's texts end anyway), then a path of the caller's choice; an
// input without NUL is tried as a path as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"

namespace {

using quillorn::JsonDocument;
using quillorn::JsonKind;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// JSON text that the document writes must read back as the same value: written again, it gives
// the same text.
void RequireStableJson(const std::string& json) {
    if (json.empty() || json == "null") {
        return;
    }
    JsonDocument again;
    Require(again.Parse(json));
    Require(again.ToJsonText() == json);
}

// The reads the recognition workers make, in their order.
void ReadLikeTheWorkers(const JsonDocument& doc) {
    doc.GetText("['access_token']", false);
    const std::int32_t lines = doc.Count("['words_result']");
    for (std::int32_t i = 0; i < lines && i < 64; ++i) {
        doc.GetText("['words_result'][" + std::to_string(i) + "].words", false);
    }
    doc.GetText("['words_result'][0].words", false);
    const std::int32_t items = doc.Count("result[0].data");
    for (std::int32_t i = 0; i < items && i < 64; ++i) {
        doc.GetText("result[0].data[" + std::to_string(i) + "].text", false);
    }
    doc.GetText("result[0].data[0].text", false);
}

void ReadPath(const JsonDocument& doc, std::string_view path) {
    const std::string text = doc.GetText(path, false);
    const std::string json = doc.GetText(path, true);
    RequireStableJson(json);
    RequireStableJson(doc.GetMemberJson(path));
    RequireStableJson(doc.GetMemberDocument(path).ToJsonText());
    RequireStableJson(doc.GetElementText(0, path, true));
    doc.GetElementText(0, path, false);
    doc.GetNumber(path);
    doc.HasMember(path);
    const JsonKind kind = doc.KindOf(path);
    const std::int32_t count = doc.Count(path);
    std::vector<std::string> names;
    const std::int32_t named = doc.MemberNames(names, path);
    Require(named == static_cast<std::int32_t>(names.size()));
    // A string read as text and as JSON is the same string, quoted.
    if (kind == JsonKind::Text && !json.empty()) {
        Require(json.front() == '"' && json.back() == '"');
    }
    if (kind == JsonKind::Array || kind == JsonKind::Object) {
        Require(count >= 0);
    }
}

// Changes at a caller's path leave a document that still writes stable JSON.
void EditPath(const std::string& json, std::string_view path) {
    JsonDocument doc;
    if (!json.empty()) {
        doc.Parse(json);
    }
    doc.SetMember(path, "\xD6\xD0", false);
    RequireStableJson(doc.ToJsonText());
    doc.SetMember(path, json, true);
    doc.AppendToArray("1", path, true);
    doc.SetMemberNumber(path, 0.5);
    RequireStableJson(doc.ToJsonText());
    doc.DeleteMember(path);
    RequireStableJson(doc.ToJsonText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    const std::string_view reply = bytes.substr(0, nul);
    const std::string_view path = nul == std::string_view::npos ? bytes : bytes.substr(nul + 1);

    JsonDocument doc;
    const bool parsed = doc.Parse(reply);
    const std::string written = doc.ToJsonText();
    Require(parsed == (written != "null"));
    RequireStableJson(written);

    ReadLikeTheWorkers(doc);
    ReadPath(doc, path);
    ReadPath(doc, "");
    EditPath(parsed ? written : std::string(), path);
    return 0;
}
