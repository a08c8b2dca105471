#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillorn::base64_detail {

// Encodes whole 3-byte groups from `in` onwards into `out` (4 characters per group) for as long as
// the kernel's own block fits before `end`, and returns the next output position with `in` moved
// past what was taken. Whatever is left is for the scalar kernel, which takes every whole group.
using BlockEncoder = char* (*)(const std::uint8_t*& in, const std::uint8_t* end, char* out);

struct Base64Kernel {
    const char* name;
    BlockEncoder encode;
};

char* EncodeScalar(const std::uint8_t*& in, const std::uint8_t* end, char* out);

// The kernels this CPU can run, fastest first; the scalar kernel is always present and last.
std::span<const Base64Kernel> AvailableBase64Kernels();

// Base64Encode with a chosen kernel, so that every kernel can be checked on this machine.
std::string Base64EncodeWith(const Base64Kernel& kernel, std::span<const std::uint8_t> data);

}  // namespace quillorn::base64_detail
