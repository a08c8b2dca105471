#pragma once

#include <cstdint>

namespace quillorn::url_encode_detail {

// x86-64 kernels. SSE2 is part of every x86-64 CPU; the AVX2 kernel is compiled for its set by a
// function attribute and may only be called after the CPU has been asked whether it has it.
char* EncodeSse2(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                 const char* hexDigits);
char* EncodeAvx2(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                 const char* hexDigits);

}  // namespace quillorn::url_encode_detail
