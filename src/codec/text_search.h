#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "codec/byte_buffer.h"

namespace quillorn {

// Length in bytes of the character that starts at byte `at`: two for a lead byte (0x80 or above)
// with a byte after it, else one.
inline std::size_t CharacterLengthAt(std::string_view text, std::size_t at) {
    return (static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size()) ? 2 : 1;
}

// Searches in code page 936 text go one character at a time: a byte of 0x80 or above is the lead
// byte of a two-byte character, so a match never starts on the second byte of such a character
// (the trail byte range 0x40-0xFE overlaps ASCII letters). `from` is a byte offset at which the
// scan starts; the result is the byte offset of the match or npos. `ignoreCase` folds ASCII
// letters only.
std::size_t FindText(std::string_view text, std::string_view what, std::size_t from = 0,
                     bool ignoreCase = false);

inline bool ContainsText(std::string_view text, std::string_view what, bool ignoreCase = false) {
    return FindText(text, what, 0, ignoreCase) != std::string_view::npos;
}

// Every match of `what` (found as FindText finds it, left to right, not overlapping) replaced.
AnsiText ReplaceText(std::string_view text, std::string_view what, std::string_view with,
                     bool ignoreCase = false);

// The pieces between the separators; a text without separator is one piece, the empty text one
// empty piece.
std::vector<std::string_view> SplitText(std::string_view text, std::string_view separator);

// The text between the first `left` at or after position `start` (counted from 1) and the first
// `right` after it; empty when either is missing. "#引号" in a marker stands for a double quote.
AnsiText TextBetween(std::string_view text, std::string_view left, std::string_view right,
                     std::size_t start = 1, bool ignoreCase = false);

}  // namespace quillorn
