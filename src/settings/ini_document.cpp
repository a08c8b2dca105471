#include "settings/detail/ini_document.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "codec/ascii.h"

namespace quillorn {
namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Names compare without regard to ASCII case only; bytes of code page 936 characters compare
// exactly, as the profile functions do for the system code page.
bool NamesEqual(std::string_view a, std::string_view b) {
    return EqualsIgnoringAsciiCase(a, b);
}

enum class LineKind { kBlank, kComment, kSection, kKey, kOther };

struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;  // before the line end ("\r\n", "\n" or a final "\r")
    std::size_t end = 0;         // after the line end
    LineKind kind = LineKind::kOther;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueBegin = 0;  // after the first "=" of a key line
};

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        line.begin = pos;
        // CR LF, LF and a CR alone each end a line, as they do for the profile functions.
        const std::size_t lineEnd = bytes.find_first_of("\r\n", pos);
        if (lineEnd == std::string_view::npos) {
            line.end = bytes.size();
            line.contentEnd = bytes.size();
        } else {
            line.contentEnd = lineEnd;
            line.end = bytes.substr(lineEnd, 2) == kNewLine ? lineEnd + 2 : lineEnd + 1;
        }
        // Editors that save with a UTF-8 byte-order mark put it before the first section header;
        // it is kept in the file but must not hide that header.
        std::size_t contentBegin = line.begin;
        if (line.begin == 0 && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            contentBegin = std::min(kByteOrderMark.size(), line.contentEnd);
        }
        const std::string_view content = bytes.substr(contentBegin, line.contentEnd - contentBegin);
        const std::string_view trimmed = Trim(content);
        if (trimmed.empty()) {
            line.kind = LineKind::kBlank;
        } else if (trimmed.front() == ';') {
            line.kind = LineKind::kComment;
        } else if (trimmed.front() == '[') {
            line.kind = LineKind::kSection;
            std::string_view name = trimmed.substr(1);
            name = name.substr(0, name.find(']'));
            line.name = Trim(name);
        } else if (const std::size_t equals = content.find('='); equals != std::string_view::npos) {
            line.kind = LineKind::kKey;
            line.name = Trim(content.substr(0, equals));
            line.valueBegin = contentBegin + equals + 1;
        }
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
}

// The lines of the first section named section: [first, end), with first the header's index,
// or first == -1 when there is none. Later sections of the same name are not read, as the profile
// functions do not read them.
struct SectionSpan {
    std::ptrdiff_t first = -1;
    std::size_t end = 0;
};

SectionSpan FindSection(const std::vector<Line>& lines, std::string_view section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::kSection) {
            continue;
        }
        if (span.first >= 0) {
            span.end = i;
            return span;
        }
        if (NamesEqual(lines[i].name, section)) {
            span.first = static_cast<std::ptrdiff_t>(i);
        }
    }
    span.end = lines.size();
    return span;
}

// Index of the first key line named key inside the first section named section, or -1.
std::ptrdiff_t FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                       std::string_view key) {
    if (span.first < 0) {
        return -1;
    }
    for (std::size_t i = static_cast<std::size_t>(span.first) + 1; i < span.end; ++i) {
        if (lines[i].kind == LineKind::kKey && NamesEqual(lines[i].name, key)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

bool FitsInLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsWritableSectionName(std::string_view section) {
    return !section.empty() && FitsInLine(section) && section.find(']') == std::string_view::npos &&
           Trim(section) == section;
}

bool IsWritableKeyName(std::string_view key) {
    return !key.empty() && FitsInLine(key) && key.find('=') == std::string_view::npos &&
           Trim(key) == key && key.front() != '[' && key.front() != ';';
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 1 + kNewLine.size());
    line.append(key).append("=").append(value).append(kNewLine);
    return line;
}

// What must follow the bytes before lineEnd so that a new line can start there: nothing after a
// line end (a lone "\r" is one), and a whole line end when the file stopped mid-line.
std::string_view LineEndCompletion(std::string_view bytes, std::size_t lineEnd) {
    if (lineEnd == 0 || bytes[lineEnd - 1] == '\n' || bytes[lineEnd - 1] == '\r') {
        return {};
    }
    return kNewLine;
}

}  // namespace

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const std::vector<Line> lines = SplitLines(m_bytes);
    const std::ptrdiff_t index = FindKey(lines, FindSection(lines, section), key);
    if (index < 0) {
        return std::nullopt;
    }
    const Line& line = lines[static_cast<std::size_t>(index)];
    std::string_view value =
        Trim(std::string_view(m_bytes).substr(line.valueBegin, line.contentEnd - line.valueBegin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsWritableSectionName(section) || !IsWritableKeyName(key) || !FitsInLine(value)) {
        return false;
    }
    const std::vector<Line> lines = SplitLines(m_bytes);
    const SectionSpan span = FindSection(lines, section);
    if (const std::ptrdiff_t index = FindKey(lines, span, key); index >= 0) {
        const Line& line = lines[static_cast<std::size_t>(index)];
        m_bytes.replace(line.valueBegin, line.contentEnd - line.valueBegin, value);
        return true;
    }

    // The key is new: it goes after the last non-blank line of the first section of that name,
    // so blank lines that separate it from the next section stay where they are.
    if (span.first >= 0) {
        std::size_t lastFilled = static_cast<std::size_t>(span.first);
        for (std::size_t i = lastFilled + 1; i < span.end; ++i) {
            if (lines[i].kind != LineKind::kBlank) {
                lastFilled = i;
            }
        }
        const Line& line = lines[lastFilled];
        std::string insert(LineEndCompletion(m_bytes, line.end));
        m_bytes.insert(line.end, insert + KeyLine(key, value));
        return true;
    }

    std::string tail(LineEndCompletion(m_bytes, m_bytes.size()));
    tail.append("[").append(section).append("]").append(kNewLine).append(KeyLine(key, value));
    m_bytes += tail;
    return true;
}

}  // namespace quillorn
