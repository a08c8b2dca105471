// AVX2 kernel: the SSSE3 method on two 128-bit lanes at once, 24 input bytes to 32 characters.
#include <immintrin.h>

#include "codec/detail/base64_x86.h"

namespace quillorn::base64_detail {

namespace {

// 24 input bytes (read from 28) to 32 characters.
__attribute__((target("avx2"))) inline __m256i EncodeBlock(const std::uint8_t* from) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i maskAc = _mm256_set1_epi32(0x0fc0fc00);
    const __m256i shiftAc = _mm256_set1_epi32(0x04000040);
    const __m256i maskBd = _mm256_set1_epi32(0x003f03f0);
    const __m256i shiftBd = _mm256_set1_epi32(0x01000010);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,  //
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);

    // Each lane is loaded on its own, 12 bytes apart; the upper load reaches 28 bytes ahead.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
    const __m256i bytes =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(bytes, maskAc), shiftAc);
    const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(bytes, maskBd), shiftBd);
    const __m256i indices = _mm256_or_si256(ac, bd);

    __m256i cls = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
    cls = _mm256_or_si256(cls, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, cls), indices);
}

}  // namespace

__attribute__((target("avx2"))) char* EncodeAvx2(const std::uint8_t*& in, const std::uint8_t* end,
                                                 char* out) {
    const std::uint8_t* p = in;
    // Two blocks a round keep two independent chains in flight.
    for (; end - p >= 52; p += 48, out += 64) {
        const __m256i first = EncodeBlock(p);
        const __m256i second = EncodeBlock(p + 24);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), second);
    }
    for (; end - p >= 28; p += 24, out += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), EncodeBlock(p));
    }
    in = p;
    return out;
}

}  // namespace quillorn::base64_detail
