#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// Tesseract separates every Chinese character with a space. Removes each run of spaces that lies
// between two CJK ideographs, or between an ideograph or full-width punctuation and CJK
// punctuation; spaces between Latin words, numbers and CJK text next to them stay. The text is
// UTF-8; bytes that do not form a character are kept as they are.
std::string RemoveCjkSpaces(std::string_view utf8);

}  // namespace quillorn
