#include "codec/url_encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/base64.h"
#include "codec/detail/url_encode_kernels.h"
#include "support/random_bytes.h"

namespace quillorn {
namespace {

struct Case {
    std::string input;
    bool upperCase;
    std::string expected;
};

TEST(UrlEncodeTest, FormBodyRules) {
    const Case cases[] = {
        {"a b-c.d_e", false, "a+b-c.d_e"},
        {"x+y/z=", false, "x%2by%2fz%3d"},
        {"x+y/z=", true, "x%2By%2Fz%3D"},
        {"~*", false, "%7e%2a"},
        {"\xD6\xD0", false, "%d6%d0"},
        {"", false, ""},
        {"AZaz09", true, "AZaz09"},
        {std::string("\0\x7F\x80\xFF", 4), false, "%00%7f%80%ff"},
        {"@[`{", false, "%40%5b%60%7b"},
        {"\r\n\t ", true, "%0D%0A%09+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlEncode(c.input, c.upperCase), c.expected) << "input \"" << c.input << "\"";
    }
}

// The rule written out once more, byte by byte, as the oracle for the vector kernels.
std::string Reference(std::span<const std::uint8_t> bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const std::uint8_t c : bytes) {
        if (std::isalnum(c) != 0 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::vector<std::uint8_t> Inputs(std::string_view name) {
    if (name == "base64 text") {
        const std::string text = Base64Encode(testsupport::RandomBytes(30000, 1));
        return {text.begin(), text.end()};
    }
    if (name == "random bytes") {
        return testsupport::RandomBytes(20000, 2);
    }
    // Every byte value at every position of a 32-byte block, among bytes that are kept, so that
    // each lane of each kernel meets each value; and runs of dense rewrites.
    std::vector<std::uint8_t> bytes;
    for (int value = 0; value < 256; ++value) {
        for (int pos = 0; pos < 32; ++pos) {
            for (int i = 0; i < 32; ++i) {
                bytes.push_back(i == pos ? static_cast<std::uint8_t>(value) : 'k');
            }
        }
    }
    bytes.insert(bytes.end(), 200, '/');
    bytes.insert(bytes.end(), 100, ' ');
    return bytes;
}

TEST(UrlEncodeTest, EveryKernelFollowsTheRule) {
    const auto kernels = url_encode_detail::AvailableUrlEncodeKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.back().name, "scalar");
    for (const char* name : {"base64 text", "random bytes", "every byte at every lane"}) {
        const auto input = Inputs(name);
        for (const bool upperCase : {false, true}) {
            const std::string expected = Reference(input, upperCase);
            for (const auto& kernel : kernels) {
                EXPECT_EQ(url_encode_detail::UrlEncodeWith(kernel, input, upperCase), expected)
                    << kernel.name << ", " << name << ", upper case " << upperCase;
            }
        }
    }
}

// Lengths around the vector and slice sizes, with the input ending right at the buffer's end so
// that the sanitizer sees any read past it.
TEST(UrlEncodeTest, EveryKernelHandlesEveryTail) {
    const auto pool = testsupport::RandomBytes(9000, 3);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n : {4095, 4096, 4097, 4127, 4128, 8192, 8999}) {
        lengths.push_back(n);
    }
    for (const auto& kernel : url_encode_detail::AvailableUrlEncodeKernels()) {
        for (const std::size_t n : lengths) {
            const std::vector<std::uint8_t> input(pool.end() - static_cast<std::ptrdiff_t>(n),
                                                  pool.end());
            ASSERT_EQ(url_encode_detail::UrlEncodeWith(kernel, input, false),
                      Reference(input, false))
                << kernel.name << ", length " << n;
        }
    }
}

TEST(UrlEncodeTest, SpanAndStringFormsAgree) {
    const std::string text = "image=a/b+c d";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(UrlEncode(bytes), UrlEncode(text));
    EXPECT_EQ(UrlEncode(bytes, true), "image%3Da%2Fb%2Bc+d");
}

}  // namespace
}  // namespace quillorn
