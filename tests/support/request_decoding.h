#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillorn::testsupport {

// Strict Base64: nullopt for any character outside the alphabet or a bad length.
std::optional<std::string> DecodeBase64(std::string_view text);
// Form decoding as a server does it: "+" is a space, %XX a byte.
std::string FormDecode(std::string_view text);
// The decoded value of `name` in a form body; nullopt when the form has no such field.
std::optional<std::string> FormValue(std::string_view form, std::string_view name);

}  // namespace quillorn::testsupport
