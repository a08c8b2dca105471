#include "json/detail/json_tree.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/ascii.h"
#include "codec/utf8_encode.h"

namespace quillorn {

namespace {

// nlohmann refuses a \u escape of one half of a surrogate pair, which JSON text allows and
// JavaScript keeps as a string of its own. A string literal holding one is decoded here, into the
// generalised UTF-8 the document keeps such halves in, and stands in the text as a placeholder
// literal while the parser runs; the builder puts the decoded string back in its place.
using Placeholders = std::unordered_map<std::string, std::string>;

// The code unit of the \u escape at `at` (pointing at the backslash), or -1.
int EscapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHigh(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The string literal body text[begin, end) decoded, when it holds a lone surrogate escape and is
// otherwise well formed; nothing when the parser can read it as it stands (or must refuse it).
std::optional<std::string> DecodeLoneSurrogateLiteral(std::string_view text, std::size_t begin,
                                                      std::size_t end) {
    std::string out;
    bool lone = false;
    for (std::size_t i = begin; i < end;) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        if (i + 1 >= end) {
            return std::nullopt;
        }
        const char kind = text[i + 1];
        const char* simple = nullptr;
        switch (kind) {
            case '"':
                simple = "\"";
                break;
            case '\\':
                simple = "\\";
                break;
            case '/':
                simple = "/";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            case 'n':
                simple = "\n";
                break;
            case 'r':
                simple = "\r";
                break;
            case 't':
                simple = "\t";
                break;
            default:
                break;
        }
        if (simple != nullptr) {
            out += simple;
            i += 2;
            continue;
        }
        const int unit = EscapedUnit(text.substr(0, end), i);
        if (unit < 0) {
            return std::nullopt;
        }
        if (IsHigh(unit)) {
            if (const int next = EscapedUnit(text.substr(0, end), i + 6); IsLow(next)) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<std::uint32_t>(next) - 0xDC00));
                i += 12;
                continue;
            }
        }
        lone = lone || IsHigh(unit) || IsLow(unit);
        AppendUtf8(out, static_cast<char32_t>(unit));
        i += 6;
    }
    if (!lone) {
        return std::nullopt;
    }
    return out;
}

// The text with every literal that holds a lone surrogate escape replaced by a placeholder. The
// placeholders share a prefix that occurs nowhere in the text, so no real string equals one.
std::string ReplaceLoneSurrogateLiterals(std::string_view text, Placeholders& placeholders) {
    std::string prefix = "lone-surrogate-literal-";
    while (text.find(prefix) != std::string_view::npos) {
        prefix += 'x';
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') {
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != '"') {
            end += text[end] == '\\' ? 2 : 1;
        }
        if (end >= text.size()) {
            break;
        }
        if (auto decoded = DecodeLoneSurrogateLiteral(text, i + 1, end)) {
            std::string name = prefix + std::to_string(placeholders.size());
            out.append(text.substr(copied, i + 1 - copied));
            out += name;
            copied = end;
            placeholders.emplace(std::move(name), std::move(*decoded));
        }
        i = end;
    }
    out.append(text.substr(copied));
    return out;
}

bool MayHoldSurrogateEscape(std::string_view text) {
    return text.find("\\ud") != std::string_view::npos ||
           text.find("\\uD") != std::string_view::npos;
}

// Builds the tree from parser events. nlohmann's event parser keeps its own state on the heap,
// so a deeply nested text cannot exhaust the stack; the depth limit is checked here.
// The parser copies nothing of it; the members it could throw from belong to nlohmann.
class TreeBuilder {  // NOLINT(bugprone-exception-escape)
public:
    explicit TreeBuilder(const Placeholders& placeholders) : m_placeholders(placeholders) {}

    using number_integer_t = JsonTree::number_integer_t;
    using number_unsigned_t = JsonTree::number_unsigned_t;
    using number_float_t = JsonTree::number_float_t;
    using string_t = JsonTree::string_t;
    using binary_t = JsonTree::binary_t;

    bool null() { return Put(nullptr) != nullptr; }
    bool boolean(bool value) { return Put(value) != nullptr; }
    bool number_integer(number_integer_t value) {
        return Put(static_cast<double>(value)) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) {
        return Put(static_cast<double>(value)) != nullptr;
    }
    bool number_float(number_float_t value, const string_t&) { return Put(value) != nullptr; }
    bool string(string_t& value) {
        Restore(value);
        return Put(std::move(value)) != nullptr;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return Open(JsonTree::object()); }
    bool start_array(std::size_t) { return Open(JsonTree::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& name) {
        Restore(name);
        // A repeated name keeps its first place and takes the last value, as JSON.parse does.
        m_slot = &(*m_open.back())[name];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    JsonTree& Root() { return m_root; }

private:
    void Restore(string_t& text) const {
        if (!m_placeholders.empty()) {
            if (const auto found = m_placeholders.find(text); found != m_placeholders.end()) {
                text = found->second;
            }
        }
    }

    template <typename V>
    JsonTree* Put(V&& value) {
        if (m_open.empty()) {
            m_root = JsonTree(std::forward<V>(value));
            return &m_root;
        }
        JsonTree& container = *m_open.back();
        if (container.is_array()) {
            container.get_ref<JsonTree::array_t&>().emplace_back(std::forward<V>(value));
            return &container.get_ref<JsonTree::array_t&>().back();
        }
        *m_slot = JsonTree(std::forward<V>(value));
        return m_slot;
    }

    bool Open(JsonTree&& container) {
        if (m_open.size() >= kMaxJsonDepth) {
            return false;
        }
        JsonTree* placed = Put(std::move(container));
        m_open.push_back(placed);
        return true;
    }

    bool Close() {
        m_open.pop_back();
        return true;
    }

    const Placeholders& m_placeholders;
    JsonTree m_root;
    std::vector<JsonTree*> m_open;
    JsonTree* m_slot = nullptr;
};

}  // namespace

std::optional<JsonTree> ParseJsonTree(std::string_view utf8) {
    try {
        Placeholders placeholders;
        std::string rewritten;
        if (MayHoldSurrogateEscape(utf8)) {
            rewritten = ReplaceLoneSurrogateLiterals(utf8, placeholders);
            if (!placeholders.empty()) {
                utf8 = rewritten;
            }
        }
        TreeBuilder builder(placeholders);
        if (!JsonTree::sax_parse(utf8.begin(), utf8.end(), &builder)) {
            return std::nullopt;
        }
        return std::move(builder.Root());
    } catch (...) {
        // Out of memory on a huge reply: the text is simply not taken.
        return std::nullopt;
    }
}

}  // namespace quillorn
