// The settings file is whatever the user or another program left beside the executable. The
// input is up to four NUL-separated fields: section, key, value, then the file's bytes; missing
// fields fall back to the section and key that the program writes. A write must give back the
// value it wrote and keep every byte it was not asked to change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/detail/ini_document.h"

namespace {

using quillorn::IniDocument;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The lines of a file, each with its line end when it has one: "\r\n", "\n" or a lone "\r".
std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size() - 1) + 1;
        if (bytes[end - 1] == '\r' && end < bytes.size() && bytes[end] == '\n') {
            ++end;
        }
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end);
    }
    return lines;
}

bool EndsLine(std::string_view line) {
    return line.ends_with('\n') || line.ends_with('\r');
}

bool IsBlankOrQuote(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '"' || c == '\'';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

// A write either changed the value part of one line (everything up to its "=" and its line end
// stay), or inserted whole lines at one place. The only byte that may be added to an old line is
// the line end of a last line that had none, so that a new line can follow it.
void RequireOtherLinesKept(std::string_view before, std::string_view after) {
    if (before == after) {
        return;  // the value that stood there already
    }
    const auto old = Lines(before);
    const auto now = Lines(after);
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t changedOld = old.size() - head - tail;
    if (old.size() == now.size() && changedOld == 1) {
        const std::string_view was = old[head];
        const std::string_view is = now[head];
        const std::size_t equals = was.find('=');
        Require(equals != std::string_view::npos);
        Require(is.substr(0, equals + 1) == was.substr(0, equals + 1));
        const std::size_t wasEnd = was.ends_with("\r\n") ? 2 : EndsLine(was) ? 1 : 0;
        Require(is.size() >= wasEnd &&
                is.substr(is.size() - wasEnd) == was.substr(was.size() - wasEnd));
        return;
    }
    Require(now.size() > old.size());
    if (changedOld == 1) {
        // The last line, completed with its line end.
        Require(head + 1 == old.size() && !EndsLine(old[head]));
        Require(now[head].starts_with(old[head]) && now[head].ends_with('\n'));
        const std::size_t added = now[head].size() - old[head].size();
        Require(added == 1 || added == 2);
        return;
    }
    Require(changedOld == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> fields;
    for (int i = 0; i < 3; ++i) {
        const std::size_t nul = bytes.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        fields.push_back(bytes.substr(0, nul));
        bytes.remove_prefix(nul + 1);
    }
    const std::string_view section = fields.size() > 0 ? fields[0] : "ocr";
    const std::string_view key = fields.size() > 1 ? fields[1] : "AT";
    const std::string_view value = fields.size() > 2 ? fields[2] : "token";
    const std::string file(bytes);

    IniDocument doc(file);
    // The program's own reads, and a read of the key about to be written.
    for (const std::string_view probe : {"AK", "SK", "AT"}) {
        doc.Get("ocr", probe);
    }
    const std::optional<std::string> otherBefore = doc.Get("endpoints", "baidu");
    doc.Get(section, key);

    if (!doc.Set(section, key, value)) {
        Require(doc.bytes() == file);
        return 0;
    }
    const std::optional<std::string> readBack = doc.Get(section, key);
    Require(readBack.has_value());
    // Blanks and enclosing quotes are taken off when a value is read; other values read as written.
    if (value.empty() || (!IsBlankOrQuote(value.front()) && !IsBlankOrQuote(value.back()))) {
        Require(*readBack == value);
    }
    RequireOtherLinesKept(file, doc.bytes());

    // Another section's key reads as before unless it is the one written.
    if (!EqualsIgnoringCase(section, "endpoints") || !EqualsIgnoringCase(key, "baidu")) {
        Require(doc.Get("endpoints", "baidu") == otherBefore);
    }
    return 0;
}
