#include "json/detail/json_path.h"

#include <cstdlib>

#include "codec/ascii.h"
#include "json/detail/js_string.h"
#include "json/detail/number_text.h"

namespace quillorn {

namespace {

bool IsSpace(char32_t cp) {
    switch (cp) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool IsLineTerminator(char32_t cp) {
    return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029;
}

bool IsAsciiDigit(char32_t cp) {
    return cp >= '0' && cp <= '9';
}

// Letters beyond ASCII are taken without a Unicode table: any code point that is not white
// space, a line terminator or a replacement for a broken byte may be part of a name.
bool IsIdentifierStart(char32_t cp) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '$' || cp == '_' ||
           (cp >= 0x80 && !IsSpace(cp) && cp != 0xFFFD);
}

bool IsIdentifierPart(char32_t cp) {
    return IsIdentifierStart(cp) || IsAsciiDigit(cp) || cp == 0x200C || cp == 0x200D;
}

class PathReader {
public:
    explicit PathReader(std::string_view text) : m_text(text) {}

    std::optional<std::vector<JsonPathStep>> Read() {
        std::vector<JsonPathStep> steps;
        SkipSpace();
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            std::optional<std::string> key;
            if (c == '.') {
                SkipSpace();
                key = ReadIdentifier();
            } else if (c == '[') {
                SkipSpace();
                key = ReadBracketKey();
                SkipSpace();
                if (!key || m_pos >= m_text.size() || m_text[m_pos] != ']') {
                    return std::nullopt;
                }
                ++m_pos;
            }
            if (!key) {
                return std::nullopt;
            }
            steps.push_back(MakePathStep(std::move(*key)));
            SkipSpace();
        }
        return steps;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }

    char32_t Peek() const {
        std::size_t pos = m_pos;
        return NextCodePoint(m_text, pos);
    }

    char32_t Take() { return NextCodePoint(m_text, m_pos); }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(Peek())) {
            Take();
        }
    }

    // \uXXXX: four hex digits after the "u".
    std::optional<char16_t> ReadUnicodeEscape() {
        if (m_pos + 4 > m_text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(m_text[m_pos + i]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        m_pos += 4;
        return static_cast<char16_t>(value);
    }

    std::optional<std::string> ReadIdentifier() {
        std::u16string units;
        bool first = true;
        while (!AtEnd()) {
            char32_t cp = Peek();
            if (cp == '\\') {
                ++m_pos;
                if (AtEnd() || m_text[m_pos] != 'u') {
                    return std::nullopt;
                }
                ++m_pos;
                const auto unit = ReadUnicodeEscape();
                if (!unit) {
                    return std::nullopt;
                }
                cp = *unit;
                if (!(first ? IsIdentifierStart(cp) : IsIdentifierPart(cp))) {
                    return std::nullopt;
                }
            } else if (first ? IsIdentifierStart(cp) : IsIdentifierPart(cp)) {
                Take();
            } else {
                break;
            }
            AppendUnits(units, cp);
            first = false;
        }
        if (first) {
            return std::nullopt;
        }
        std::string key;
        AppendUtf16(key, units);
        return key;
    }

    std::optional<std::string> ReadBracketKey() {
        if (AtEnd()) {
            return std::nullopt;
        }
        const char c = m_text[m_pos];
        if (c == '\'' || c == '"') {
            ++m_pos;
            return ReadString(c);
        }
        bool negative = false;
        if (c == '-') {
            negative = true;
            ++m_pos;
            SkipSpace();
        }
        const auto number = ReadNumber();
        if (!number) {
            return std::nullopt;
        }
        return EcmaNumberText(negative ? -*number : *number);
    }

    // Decimal and hexadecimal literals; legacy octal ("012") is refused.
    std::optional<double> ReadNumber() {
        const std::size_t start = m_pos;
        auto digits = [this] {
            const std::size_t from = m_pos;
            while (!AtEnd() && IsAsciiDigit(static_cast<unsigned char>(m_text[m_pos]))) {
                ++m_pos;
            }
            return m_pos - from;
        };
        double value = 0;
        if (m_text.substr(m_pos, 2) == "0x" || m_text.substr(m_pos, 2) == "0X") {
            m_pos += 2;
            const std::size_t from = m_pos;
            while (!AtEnd() && HexDigitValue(m_text[m_pos]) >= 0) {
                value = value * 16 + HexDigitValue(m_text[m_pos++]);
            }
            if (m_pos == from) {
                return std::nullopt;
            }
        } else {
            const std::size_t intDigits = digits();
            if (intDigits > 1 && m_text[start] == '0') {
                return std::nullopt;
            }
            std::size_t fracDigits = 0;
            if (!AtEnd() && m_text[m_pos] == '.') {
                ++m_pos;
                fracDigits = digits();
            }
            if (intDigits == 0 && fracDigits == 0) {
                return std::nullopt;
            }
            if (!AtEnd() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
                ++m_pos;
                if (!AtEnd() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
                    ++m_pos;
                }
                if (digits() == 0) {
                    return std::nullopt;
                }
            }
            value = std::strtod(std::string(m_text.substr(start, m_pos - start)).c_str(), nullptr);
        }
        // A literal may not run straight into a name ("3in" is no number).
        if (!AtEnd() && IsIdentifierPart(Peek())) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::string> ReadString(char quote) {
        std::u16string units;
        while (true) {
            if (AtEnd()) {
                return std::nullopt;
            }
            const char32_t cp = Take();
            if (cp == static_cast<unsigned char>(quote)) {
                break;
            }
            if (IsLineTerminator(cp)) {
                return std::nullopt;
            }
            if (cp != '\\') {
                AppendUnits(units, cp);
                continue;
            }
            if (AtEnd()) {
                return std::nullopt;
            }
            const char32_t e = Take();
            switch (e) {
                case 'b':
                    units += u'\b';
                    break;
                case 'f':
                    units += u'\f';
                    break;
                case 'n':
                    units += u'\n';
                    break;
                case 'r':
                    units += u'\r';
                    break;
                case 't':
                    units += u'\t';
                    break;
                case 'v':
                    units += u'\v';
                    break;
                case '0':
                    // "\0" is NUL only when no digit follows; otherwise it would be octal.
                    if (!AtEnd() && IsAsciiDigit(static_cast<unsigned char>(m_text[m_pos]))) {
                        return std::nullopt;
                    }
                    units += u'\0';
                    break;
                case 'x': {
                    if (m_pos + 2 > m_text.size() || HexDigitValue(m_text[m_pos]) < 0 ||
                        HexDigitValue(m_text[m_pos + 1]) < 0) {
                        return std::nullopt;
                    }
                    units += static_cast<char16_t>(HexDigitValue(m_text[m_pos]) * 16 +
                                                   HexDigitValue(m_text[m_pos + 1]));
                    m_pos += 2;
                    break;
                }
                case 'u': {
                    const auto unit = ReadUnicodeEscape();
                    if (!unit) {
                        return std::nullopt;
                    }
                    units += *unit;
                    break;
                }
                case '\r':
                    // A line continuation; CR LF counts as one line terminator.
                    if (!AtEnd() && m_text[m_pos] == '\n') {
                        ++m_pos;
                    }
                    break;
                case '\n':
                case 0x2028:
                case 0x2029:
                    break;
                default:
                    if (e >= '1' && e <= '9') {
                        return std::nullopt;
                    }
                    AppendUnits(units, e);
                    break;
            }
        }
        std::string key;
        AppendUtf16(key, units);
        return key;
    }

    static void AppendUnits(std::u16string& units, char32_t cp) {
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            units += static_cast<char16_t>(0xD800 + (v >> 10));
            units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::optional<std::uint32_t> CanonicalIndex(std::string_view key) {
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // 2^32 - 1 is the largest length, so the largest index is one less.
    if (value >= 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

JsonPathStep MakePathStep(std::string key) {
    JsonPathStep step;
    step.index = CanonicalIndex(key);
    step.key = std::move(key);
    return step;
}

std::optional<std::vector<JsonPathStep>> ParseJsonPath(std::string_view utf8Path, PathJoin join) {
    const bool bracketAware =
        join == PathJoin::BracketAware || join == PathJoin::BracketAwareOrRoot;
    if (utf8Path.empty() &&
        (join == PathJoin::DottedOrRoot || join == PathJoin::BracketAwareOrRoot)) {
        return std::vector<JsonPathStep>{};
    }
    if (bracketAware && !utf8Path.empty() && utf8Path[0] == '[') {
        return PathReader(utf8Path).Read();
    }
    std::string dotted;
    dotted.reserve(utf8Path.size() + 1);
    dotted += '.';
    dotted += utf8Path;
    return PathReader(dotted).Read();
}

}  // namespace quillorn
