#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillorn::testsupport {

// The same bytes for the same seed on every run, so a failure can be replayed.
inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// The same, as a string of bytes for file contents and replies.
inline std::string RandomText(std::size_t n, std::uint32_t seed) {
    const std::vector<std::uint8_t> bytes = RandomBytes(n, seed);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace quillorn::testsupport
