// SSSE3 kernel: 12 input bytes become 16 characters per step, with a byte shuffle to spread the
// groups over 32-bit lanes, two multiplies to move the 6-bit fields into place and a 16-entry
// table lookup that turns each index into its character's offset from the index.
#include <immintrin.h>

#include "codec/detail/base64_x86.h"

namespace quillorn::base64_detail {

__attribute__((target("ssse3"))) char* EncodeSsse3(const std::uint8_t*& in, const std::uint8_t* end,
                                                   char* out) {
    // Each lane of four bytes gets b1 b0 b2 b1 of its group, so that the two 16-bit halves hold
    // b0:b1 and b1:b2 in big-endian order.
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i maskAc = _mm_set1_epi32(0x0fc0fc00);
    const __m128i shiftAc = _mm_set1_epi32(0x04000040);
    const __m128i maskBd = _mm_set1_epi32(0x003f03f0);
    const __m128i shiftBd = _mm_set1_epi32(0x01000010);
    // Offset of the character from its index, by class: 0 'A'..'Z', 1 'a'..'z', 2..11 '0'..'9',
    // 12 '+', 13 '/'; the class is found below with one saturating subtract and one compare.
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);

    const std::uint8_t* p = in;
    // The load takes 16 bytes but uses 12, so the step needs 16 bytes ahead.
    for (; end - p >= 16; p += 12, out += 16) {
        const __m128i bytes =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
        const __m128i ac = _mm_mulhi_epu16(_mm_and_si128(bytes, maskAc), shiftAc);
        const __m128i bd = _mm_mullo_epi16(_mm_and_si128(bytes, maskBd), shiftBd);
        const __m128i indices = _mm_or_si128(ac, bd);

        __m128i cls = _mm_subs_epu8(indices, _mm_set1_epi8(51));
        const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
        cls = _mm_or_si128(cls, _mm_and_si128(upper, _mm_set1_epi8(13)));
        const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(offsets, cls), indices);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chars);
    }
    in = p;
    return out;
}

}  // namespace quillorn::base64_detail
