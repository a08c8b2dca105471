#pragma once

#include <cstdint>

namespace quillorn::base64_detail {

// x86-64 kernels; each is compiled for its instruction set by a function attribute and may only
// be called after the CPU has been asked whether it has that set.
char* EncodeSsse3(const std::uint8_t*& in, const std::uint8_t* end, char* out);
char* EncodeAvx2(const std::uint8_t*& in, const std::uint8_t* end, char* out);

}  // namespace quillorn::base64_detail
