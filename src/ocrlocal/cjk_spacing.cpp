#include "ocrlocal/detail/cjk_spacing.h"

#include "codec/utf8_decode.h"
#include "ocrlocal/detail/cjk_chars.h"

namespace quillorn {
namespace {

bool JoinsAcrossSpace(CjkClass left, CjkClass right) {
    if (left == CjkClass::Other || right == CjkClass::Other) {
        return false;
    }
    return !(left == CjkClass::SharedPunctuation && right == CjkClass::SharedPunctuation);
}

}  // namespace

std::string RemoveCjkSpaces(std::string_view utf8) {
    std::string result;
    result.reserve(utf8.size());
    CjkClass previous = CjkClass::Other;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (utf8[pos] == ' ') {
            std::size_t end = pos;
            while (end < utf8.size() && utf8[end] == ' ') {
                ++end;
            }
            bool drop = false;
            if (end < utf8.size()) {
                std::size_t length = 0;
                drop = JoinsAcrossSpace(previous, ClassifyCjk(DecodeUtf8At(utf8, end, length)));
            }
            if (!drop) {
                result.append(utf8.substr(pos, end - pos));
            }
            pos = end;
            continue;
        }
        std::size_t length = 0;
        previous = ClassifyCjk(DecodeUtf8At(utf8, pos, length));
        result.append(utf8.substr(pos, length));
        pos += length;
    }
    return result;
}

}  // namespace quillorn
