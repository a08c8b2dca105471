#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillorn {

// An INI file held as its exact bytes, read and changed with the rules of the Windows
// profile-string functions, so that files written by either side read the same on the other:
// - section and key names compare without regard to ASCII case;
// - a value is trimmed of blanks and of one pair of enclosing single or double quotes;
// - CR LF, LF and a lone CR each end a line;
// - only the first section of a name is read, and its first key of a name, when names repeat;
// - a new key goes after the last non-blank line of its section, a new section at the end.
// Every byte that a change does not concern stays as it was, line ends and comments included.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string bytes) : m_bytes(std::move(bytes)) {}

    const std::string& bytes() const { return m_bytes; }

    // The value, or nothing when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Writes the value as its exact bytes. False, and nothing changed, when a name or the value
    // cannot stand in one line of the file (a line break or NUL, a "]" in the section name, an
    // "=" in the key, a key that would read as a comment or section).
    bool Set(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string m_bytes;
};

}  // namespace quillorn
