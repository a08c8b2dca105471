#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillorn {

// The tree keeps strings as UTF-8, but JavaScript sees UTF-16 code units: "length" and indexing
// count units, and a unit can be half of a surrogate pair. Such a lone half is kept as its
// three-byte generalised UTF-8 form (ED A0..BF xx) so that it survives until it is written out.

// Decodes the code point at `pos` of well-formed (generalised) UTF-8 and moves `pos` past it.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// Appends UTF-16 code units, joining surrogate pairs into one code point.
void AppendUtf16(std::string& out, std::u16string_view units);

// Number of UTF-16 code units of the text.
std::size_t Utf16Length(std::string_view text);

// The code unit at `index` as a one-unit string, or nothing past the end.
std::optional<std::string> Utf16UnitAt(std::string_view text, std::size_t index);

}  // namespace quillorn
