#include "ocrlocal/detail/cjk_punctuation.h"

#include <vector>

#include "codec/utf8_decode.h"
#include "ocrlocal/detail/cjk_chars.h"

namespace quillorn {
namespace {

const char* WideForm(char c) {
    switch (c) {
        case ',':
            return "，";
        case ':':
            return "：";
        case ';':
            return "；";
        case '!':
            return "！";
        case '?':
            return "？";
        default:
            return nullptr;
    }
}

// The class of the first character after pos that is not a space.
CjkClass NextClass(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    if (pos >= text.size()) {
        return CjkClass::Other;
    }
    std::size_t length = 0;
    return ClassifyCjk(DecodeUtf8At(text, pos, length));
}

}  // namespace

std::string WidenCjkPunctuation(std::string_view utf8) {
    std::string result;
    result.reserve(utf8.size() + 8);
    // Whether each open parenthesis was widened, so that its partner follows suit.
    std::vector<bool> openParentheses;
    CjkClass previous = CjkClass::Other;  // the last character that is not a space
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char c = utf8[pos];
        const bool afterIdeograph = previous == CjkClass::Ideograph;
        if (c == '(') {
            const bool wide = afterIdeograph || NextClass(utf8, pos + 1) == CjkClass::Ideograph;
            openParentheses.push_back(wide);
            result += wide ? "（" : "(";
            previous = wide ? CjkClass::WidePunctuation : CjkClass::Other;
            ++pos;
            continue;
        }
        if (c == ')') {
            bool wide = afterIdeograph;
            if (!openParentheses.empty()) {
                wide = wide || openParentheses.back();
                openParentheses.pop_back();
            }
            result += wide ? "）" : ")";
            previous = wide ? CjkClass::WidePunctuation : CjkClass::Other;
            ++pos;
            continue;
        }
        if (const char* wide = WideForm(c); wide != nullptr && afterIdeograph) {
            result += wide;
            previous = CjkClass::WidePunctuation;
            ++pos;
            continue;
        }
        std::size_t length = 0;
        const char32_t character = DecodeUtf8At(utf8, pos, length);
        if (c != ' ') {
            previous = ClassifyCjk(character);
        }
        result.append(utf8.substr(pos, length));
        pos += length;
    }
    return result;
}

}  // namespace quillorn
