#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillorn::url_encode_detail {

// Letters, digits, "-", "." and "_" are copied unchanged; every other byte is rewritten.
inline constexpr std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.' || c == '_';
    }
    return table;
}();

// Writes one byte that is not unreserved: the space as "+", anything else as "%" and two digits.
inline char* EncodeReserved(std::uint8_t c, char* out, const char* hexDigits) {
    if (c == ' ') {
        *out = '+';
        return out + 1;
    }
    out[0] = '%';
    out[1] = hexDigits[c >> 4];
    out[2] = hexDigits[c & 15];
    return out + 3;
}

// Encodes bytes from `in` onwards for as long as the kernel's own block fits before `end` and
// returns the next output position, `in` moved past what was taken. `out` must have room for three
// bytes per input byte up to `end` and kOutputSlack more: vector kernels store whole registers
// before knowing how much of them is kept.
inline constexpr std::size_t kOutputSlack = 64;

using RunEncoder = char* (*)(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                             const char* hexDigits);

struct UrlEncodeKernel {
    const char* name;
    RunEncoder encode;
};

char* EncodeScalar(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                   const char* hexDigits);

// The kernels this CPU can run, fastest first; the scalar kernel is always present and last.
std::span<const UrlEncodeKernel> AvailableUrlEncodeKernels();

// UrlEncode with a chosen kernel, so that every kernel can be checked on this machine.
std::string UrlEncodeWith(const UrlEncodeKernel& kernel, std::span<const std::uint8_t> bytes,
                          bool upperCase);

}  // namespace quillorn::url_encode_detail
