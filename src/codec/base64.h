#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillorn {

// RFC 4648 Base64 with the standard alphabet and "=" padding, on one unbroken line.
std::string Base64Encode(std::span<const std::uint8_t> data);

}  // namespace quillorn
