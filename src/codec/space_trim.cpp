#include "codec/space_trim.h"

#include <cstddef>

#include "codec/text_search.h"

namespace quillorn {
namespace {

bool IsSpaceCharacter(std::string_view character) {
    return character == " " || character == "\xA1\xA1";
}

}  // namespace

AnsiText TrimSpaces(std::string_view text) {
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLengthAt(text, at);
        if (!IsSpaceCharacter(text.substr(at, length))) {
            if (first == text.size()) {
                first = at;
            }
            end = at + length;
        }
        at += length;
    }
    return first < end ? AnsiText(text.substr(first, end - first)) : AnsiText();
}

AnsiText RemoveAllSpaces(std::string_view text) {
    AnsiText result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLengthAt(text, at);
        const std::string_view character = text.substr(at, length);
        if (!IsSpaceCharacter(character)) {
            result.append(character);
        }
        at += length;
    }
    return result;
}

}  // namespace quillorn
