#include "codec/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "codec/detail/base64_kernels.h"
#include "support/random_bytes.h"

namespace quillorn {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string OpenSslBase64(std::span<const std::uint8_t> data) {
    std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct Vector {
    const char* input;
    const char* expected;
};

// RFC 4648 section 10, plus the short lengths with 0x00 and 0xFF as the last byte, where added
// zero bytes would show up as "A" instead of "=".
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xFF", "/w=="},
    {"\xFF\xFF", "//8="},
    {"\xFF\xFF\xFF", "////"},
    {"\xFF\xFF\xFF\xFF", "/////w=="},
    {"\xFF\xFF\xFF\xFF\xFF", "//////8="},
};

TEST(Base64EncodeTest, KnownVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Base64Encode(Bytes(v.input)), v.expected) << "input \"" << v.input << "\"";
    }
}

TEST(Base64EncodeTest, ZeroBytesAreEncodedNotPadded) {
    const std::vector<std::uint8_t> zeros = {0, 0, 0, 0, 0};
    EXPECT_EQ(Base64Encode(std::span(zeros).first(1)), "AA==");
    EXPECT_EQ(Base64Encode(std::span(zeros).first(2)), "AAA=");
    EXPECT_EQ(Base64Encode(std::span(zeros).first(4)), "AAAAAA==");
    EXPECT_EQ(Base64Encode(zeros), "AAAAAAA=");
}

TEST(Base64EncodeTest, SeveralMegabytesOnOneLine) {
    const auto data = testsupport::RandomBytes(5 * 1024 * 1024 + 2, 7);
    const std::string text = Base64Encode(data);
    EXPECT_EQ(text.size(), (data.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text, OpenSslBase64(data));
}

TEST(Base64EncodeTest, LeavesTheInputUnchanged) {
    const auto data = testsupport::RandomBytes(1000, 3);
    const auto copy = data;
    (void)Base64Encode(data);
    EXPECT_EQ(data, copy);
}

// Every kernel this CPU runs, on every length around its block sizes and slice boundaries, at
// every start offset within a vector, against OpenSSL's encoder.
TEST(Base64EncodeTest, EveryKernelMatchesOpenSsl) {
    const auto pool = testsupport::RandomBytes(70000, 11);
    const auto kernels = base64_detail::AvailableBase64Kernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.back().name, "scalar");
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n : {6143, 6144, 6145, 6146, 12288, 12290, 65537}) {
        lengths.push_back(n);
    }
    for (const auto& kernel : kernels) {
        for (const std::size_t n : lengths) {
            for (const std::size_t offset : {0, 1, 5, 31}) {
                const auto data = std::span(pool).subspan(offset, n);
                ASSERT_EQ(base64_detail::Base64EncodeWith(kernel, data), OpenSslBase64(data))
                    << kernel.name << ", length " << n << ", offset " << offset;
            }
        }
    }
}

// The vector kernels must stop at their own block edge and leave the rest to the scalar rule;
// a kernel that ran on would write past the slice or read past the input.
TEST(Base64EncodeTest, KernelsStopBeforeTheEnd) {
    const auto data = testsupport::RandomBytes(300, 5);
    for (const auto& kernel : base64_detail::AvailableBase64Kernels()) {
        for (std::size_t n = 0; n <= data.size(); n += 3) {
            std::vector<char> out(n / 3 * 4 + 1, '#');
            const std::uint8_t* in = data.data();
            const char* end = kernel.encode(in, data.data() + n, out.data());
            const auto taken = static_cast<std::size_t>(in - data.data());
            EXPECT_LE(taken, n) << kernel.name;
            EXPECT_EQ(taken % 3, 0U) << kernel.name;
            EXPECT_EQ(static_cast<std::size_t>(end - out.data()), taken / 3 * 4) << kernel.name;
            EXPECT_EQ(out.back(), '#') << kernel.name << ", length " << n;
        }
    }
}

}  // namespace
}  // namespace quillorn
