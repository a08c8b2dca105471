#include "json/detail/json_writer.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "json/detail/number_text.h"

namespace quillorn {

namespace {

void AppendHexEscape(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(value >> shift) & 0xF];
    }
}

void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    AppendHexEscape(out, c);
                } else if (c == 0xED && i + 2 < text.size() &&
                           (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
                    // A lone surrogate half kept in generalised UTF-8.
                    const unsigned unit = 0xD000u |
                                          ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
                    AppendHexEscape(out, unit);
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
                break;
        }
    }
    out += '"';
}

// Writes a value that is no container; undefined and holes become null (the array case).
void AppendScalar(std::string& out, const JsonTree& value) {
    switch (value.type()) {
        case JsonTree::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case JsonTree::value_t::number_float:
        case JsonTree::value_t::number_integer:
        case JsonTree::value_t::number_unsigned: {
            const double number = value.get<double>();
            out += std::isfinite(number) ? EcmaNumberText(number) : "null";
            break;
        }
        case JsonTree::value_t::string:
            AppendQuoted(out, value.get_ref<const std::string&>());
            break;
        default:
            out += "null";
            break;
    }
}

struct Frame {
    const JsonTree* container;
    std::size_t next;
    bool wroteMember;
};

}  // namespace

std::optional<std::string> WriteJson(const JsonTree& value) {
    if (IsAbsent(value)) {
        return std::nullopt;
    }
    std::string out;
    std::vector<Frame> stack;
    auto open = [&](const JsonTree& node) {
        if (node.is_object()) {
            out += '{';
            stack.push_back({&node, 0, false});
        } else if (node.is_array()) {
            out += '[';
            stack.push_back({&node, 0, false});
        } else {
            AppendScalar(out, node);
        }
    };
    open(value);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const JsonTree& container = *frame.container;
        if (container.is_array()) {
            const auto& items = container.get_ref<const JsonTree::array_t&>();
            if (frame.next == items.size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) {
                out += ',';
            }
            open(items[frame.next++]);
        } else {
            const auto& members = container.get_ref<const JsonTree::object_t&>();
            if (frame.next == members.size()) {
                out += '}';
                stack.pop_back();
                continue;
            }
            const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(frame.next++));
            if (IsAbsent(member.second)) {
                continue;
            }
            if (frame.wroteMember) {
                out += ',';
            }
            frame.wroteMember = true;
            AppendQuoted(out, member.first);
            out += ':';
            open(member.second);
        }
    }
    return out;
}

}  // namespace quillorn
