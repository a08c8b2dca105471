// AVX2 kernel. In Base64 text, the usual input, a byte to rewrite ("+" or "/") comes about every
// 32 bytes at random places, so any branch on "does this block need rewriting" is mispredicted
// often. This kernel has no such branch: each group of 8 input bytes is expanded to its output by
// two byte shuffles whose patterns come from a table indexed by the group's 8-bit mask of bytes to
// rewrite. The shuffles pick from two sources: A holds the 8 bytes (a space already turned into
// "+") and their high hex digits, B their low hex digits and a "%". Each 128-bit lane works on its
// own group, so a group may grow to 16 bytes, that is hold at most 4 bytes to rewrite; a block
// with a denser group (rare in Base64 text) is left to the scalar rule.
#include <immintrin.h>

#include <array>

#include "codec/detail/url_encode_kernels.h"
#include "codec/detail/url_encode_x86.h"

namespace quillorn::url_encode_detail {

namespace {

constexpr unsigned kMaxRewrites = 4;  // 8 + 2 x 4 = 16 bytes, one lane

struct alignas(32) ExpandPattern {
    std::array<std::uint8_t, 16> fromA;
    std::array<std::uint8_t, 16> fromB;
};

struct ExpandTable {
    std::array<ExpandPattern, 256> patterns;
    std::array<std::uint8_t, 256> length;
    std::array<std::uint8_t, 256> tooLong;
};

constexpr std::uint8_t kZero = 0x80;  // a shuffle index that yields 0

constexpr ExpandTable kExpand = [] {
    ExpandTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        ExpandPattern& p = table.patterns[mask];
        p.fromA.fill(kZero);
        p.fromB.fill(kZero);
        unsigned out = 0;
        unsigned rewrites = 0;
        const auto put = [&p, &out](bool fromA, std::uint8_t index) {
            if (out < 16) {
                (fromA ? p.fromA : p.fromB)[out] = index;
            }
            ++out;
        };
        for (std::uint8_t i = 0; i < 8; ++i) {
            if ((mask >> i & 1U) == 0) {
                put(true, i);
            } else {
                ++rewrites;
                put(false, 8);     // "%"
                put(true, 8 + i);  // high digit
                put(false, i);     // low digit
            }
        }
        table.length[mask] = static_cast<std::uint8_t>(out);
        table.tooLong[mask] = rewrites > kMaxRewrites ? 1 : 0;
    }
    return table;
}();

// Unreserved bytes by their two hex digits: a byte is kept when the class bits of its high digit
// and of its low digit share a bit. The bits: 1 "-" ".", 2 "0".."9", 4 "A".."O" "a".."o",
// 8 "P".."Z" "p".."z", 16 "_". High digits 8 to F (bytes of 0x80 and above) have no class.
constexpr std::array<std::uint8_t, 16> kHighClass = {0, 0, 1, 2, 4, 8 | 16, 4, 8,
                                                     0, 0, 0, 0, 0, 0,      0, 0};
constexpr std::array<std::uint8_t, 16> kLowClass = [] {
    std::array<std::uint8_t, 16> table{};
    for (unsigned low = 0; low < 16; ++low) {
        table[low] = static_cast<std::uint8_t>((low == 0xD || low == 0xE ? 1 : 0) |
                                               (low <= 9 ? 2 : 0) | (low >= 1 ? 4 : 0) |
                                               (low <= 0xA ? 8 : 0) | (low == 0xF ? 16 : 0));
    }
    return table;
}();

// Expands two groups at once: the one whose sources are in lane 0 of a and b (mask m0) and the one
// in lane 1 (mask m1).
__attribute__((target("avx2"))) inline __m256i ExpandPair(__m256i a, __m256i b, unsigned m0,
                                                          unsigned m1) {
    const ExpandPattern& p0 = kExpand.patterns[m0];
    const ExpandPattern& p1 = kExpand.patterns[m1];
    const __m256i fromA = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1.fromA.data()),
                                              reinterpret_cast<const __m128i*>(p0.fromA.data()));
    const __m256i fromB = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1.fromB.data()),
                                              reinterpret_cast<const __m128i*>(p0.fromB.data()));
    return _mm256_or_si256(_mm256_shuffle_epi8(a, fromA), _mm256_shuffle_epi8(b, fromB));
}

}  // namespace

__attribute__((target("avx2"))) char* EncodeAvx2(const std::uint8_t*& in, const std::uint8_t* end,
                                                 char* out, const char* hexDigits) {
    const __m256i digits =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hexDigits)));
    const __m256i percent = _mm256_set1_epi8('%');
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i spaceChar = _mm256_set1_epi8(' ');
    const __m256i plusChar = _mm256_set1_epi8('+');
    const __m256i highClass = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighClass.data())));
    const __m256i lowClass = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowClass.data())));
    const std::uint8_t* p = in;
    for (; end - p >= 32; p += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i highNibble = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
        const __m256i lowNibble = _mm256_and_si256(c, nibble);
        const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(highClass, highNibble),
                                             _mm256_shuffle_epi8(lowClass, lowNibble));
        const __m256i space = _mm256_cmpeq_epi8(c, spaceChar);
        const unsigned rewrite =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cls, zero))) &
            ~static_cast<unsigned>(_mm256_movemask_epi8(space));
        const unsigned m0 = rewrite & 0xFF;
        const unsigned m1 = rewrite >> 8 & 0xFF;
        const unsigned m2 = rewrite >> 16 & 0xFF;
        const unsigned m3 = rewrite >> 24;
        if ((kExpand.tooLong[m0] | kExpand.tooLong[m1] | kExpand.tooLong[m2] |
             kExpand.tooLong[m3]) != 0) {
            const std::uint8_t* blockEnd = p + 32;
            const std::uint8_t* q = p;
            out = EncodeScalar(q, blockEnd, out, hexDigits);
            continue;
        }
        const __m256i raw = _mm256_blendv_epi8(c, plusChar, space);
        const __m256i high = _mm256_shuffle_epi8(digits, highNibble);
        const __m256i low = _mm256_shuffle_epi8(digits, lowNibble);

        // Per lane, unpacklo gives the sources of the lane's first 8-byte group, unpackhi those of
        // its second: groups 0 and 2 are expanded together, then groups 1 and 3.
        const __m256i even = ExpandPair(_mm256_unpacklo_epi64(raw, high),
                                        _mm256_unpacklo_epi64(low, percent), m0, m2);
        const __m256i odd = ExpandPair(_mm256_unpackhi_epi64(raw, high),
                                       _mm256_unpackhi_epi64(low, percent), m1, m3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(even));
        out += kExpand.length[m0];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(odd));
        out += kExpand.length[m1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(even, 1));
        out += kExpand.length[m2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(odd, 1));
        out += kExpand.length[m3];
    }
    in = p;
    return out;
}

}  // namespace quillorn::url_encode_detail
