// AVX2 kernel. In Base64 text, the usual input, a byte to rewrite ("+" or "/") comes about every
// 32 bytes at random places, so any branch on "does this block need rewriting" is mispredicted
// often. This kernel has no data-dependent branch: each group of 8 input bytes is expanded to its
// 8 to 24 output bytes by two byte shuffles whose patterns come from a table indexed by the 8-bit
// mask of bytes to rewrite. The sources of the shuffles hold the bytes themselves (a space already
// turned into "+"), their high and low hex digits and a "%".
#include <immintrin.h>

#include <array>

#include "codec/url_encode_kernels.h"
#include "codec/url_encode_x86.h"

namespace quillorn::url_encode_detail {

namespace {

// Source register A holds the 8 bytes at 0..7 and their high digits at 8..15; B holds the low
// digits at 0..7 and "%" at 8. Both are repeated in the two lanes, so that output bytes 0..15
// (lane 0) and 16..23 (lane 1) are picked from the same sources.
struct alignas(32) ExpandPattern {
    std::array<std::uint8_t, 32> fromA;
    std::array<std::uint8_t, 32> fromB;
    std::uint8_t length;
};

constexpr std::uint8_t kZero = 0x80;  // a shuffle index that yields 0

constexpr std::array<ExpandPattern, 256> kPatterns = [] {
    std::array<ExpandPattern, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        ExpandPattern& p = table[mask];
        p.fromA.fill(kZero);
        p.fromB.fill(kZero);
        unsigned out = 0;
        // Output bytes 16..23 are lane 1's bytes 0..7, which is index 16..23 of the register too.
        const auto put = [&p, &out](bool fromA, std::uint8_t index) {
            (fromA ? p.fromA : p.fromB)[out++] = index;
        };
        for (std::uint8_t i = 0; i < 8; ++i) {
            if ((mask >> i & 1U) == 0) {
                put(true, i);
            } else {
                put(false, 8);     // "%"
                put(true, 8 + i);  // high digit
                put(false, i);     // low digit
            }
        }
        p.length = static_cast<std::uint8_t>(out);
    }
    return table;
}();

__attribute__((target("avx2"))) inline __m256i InRange(__m256i c, char lo, char span) {
    const __m256i t = _mm256_sub_epi8(c, _mm256_set1_epi8(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(span)), t);
}

__attribute__((target("avx2"))) inline char* ExpandGroup(__m256i a, __m256i b, unsigned mask,
                                                         char* out) {
    const ExpandPattern& p = kPatterns[mask];
    const __m256i bytes = _mm256_or_si256(
        _mm256_shuffle_epi8(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(p.fromA.data()))),
        _mm256_shuffle_epi8(b,
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(p.fromB.data()))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    return out + p.length;
}

}  // namespace

__attribute__((target("avx2"))) char* EncodeAvx2(const std::uint8_t*& in, const std::uint8_t* end,
                                                 char* out, const char* hexDigits) {
    const __m256i digits =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hexDigits)));
    const __m256i percent = _mm256_set1_epi8('%');
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const std::uint8_t* p = in;
    for (; end - p >= 32; p += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // Setting bit 5 folds upper-case letters onto lower-case ones and maps nothing else there.
        const __m256i keep = _mm256_or_si256(
            _mm256_or_si256(InRange(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), 'a', 25),
                            InRange(c, '0', 9)),
            _mm256_or_si256(InRange(c, '-', 1), _mm256_cmpeq_epi8(c, _mm256_set1_epi8('_'))));
        const __m256i space = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(' '));
        const unsigned rewrite =
            ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(keep, space)));
        const __m256i raw = _mm256_blendv_epi8(c, _mm256_set1_epi8('+'), space);
        const __m256i high =
            _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble));
        const __m256i low = _mm256_shuffle_epi8(digits, _mm256_and_si256(c, nibble));

        // Per lane, unpacklo gives the sources of the lane's first 8-byte group and unpackhi those
        // of its second: groups 0 and 2 in `firstA`, 1 and 3 in `secondA`. The permutes copy one
        // lane into both.
        const __m256i firstA = _mm256_unpacklo_epi64(raw, high);
        const __m256i secondA = _mm256_unpackhi_epi64(raw, high);
        const __m256i firstB = _mm256_unpacklo_epi64(low, percent);
        const __m256i secondB = _mm256_unpackhi_epi64(low, percent);
        out = ExpandGroup(_mm256_permute4x64_epi64(firstA, 0x44),
                          _mm256_permute4x64_epi64(firstB, 0x44), rewrite & 0xFF, out);
        out = ExpandGroup(_mm256_permute4x64_epi64(secondA, 0x44),
                          _mm256_permute4x64_epi64(secondB, 0x44), rewrite >> 8 & 0xFF, out);
        out = ExpandGroup(_mm256_permute4x64_epi64(firstA, 0xEE),
                          _mm256_permute4x64_epi64(firstB, 0xEE), rewrite >> 16 & 0xFF, out);
        out = ExpandGroup(_mm256_permute4x64_epi64(secondA, 0xEE),
                          _mm256_permute4x64_epi64(secondB, 0xEE), rewrite >> 24, out);
    }
    in = p;
    return out;
}

}  // namespace quillorn::url_encode_detail
