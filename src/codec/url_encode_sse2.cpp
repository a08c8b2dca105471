// SSE2 kernel. Base64 text, the usual input, has a byte to rewrite ("+" or "/") about every 32
// bytes, so the kernel copies 16 bytes at a time and stops at the first byte that needs rewriting:
// the block is stored whole, the output moves on only past the bytes kept, the rewritten byte is
// written after them and the next block starts right behind it.
#include <immintrin.h>

#include "codec/detail/url_encode_kernels.h"
#include "codec/detail/url_encode_x86.h"

namespace quillorn::url_encode_detail {

namespace {
// Bytes for which lo <= c <= lo + span, compared without sign: c - lo, clamped to span, is
// unchanged exactly then.
inline __m128i InRange(__m128i c, char lo, char span) {
    const __m128i t = _mm_sub_epi8(c, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(span)), t);
}
}  // namespace

char* EncodeSse2(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                 const char* hexDigits) {
    const std::uint8_t* p = in;
    while (end - p >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Setting bit 5 folds upper-case letters onto lower-case ones and maps nothing else there.
        const __m128i keep =
            _mm_or_si128(_mm_or_si128(InRange(_mm_or_si128(c, _mm_set1_epi8(0x20)), 'a', 25),
                                      InRange(c, '0', 9)),
                         _mm_or_si128(InRange(c, '-', 1), _mm_cmpeq_epi8(c, _mm_set1_epi8('_'))));
        const unsigned rewrite = static_cast<unsigned>(_mm_movemask_epi8(keep)) ^ 0xFFFFU;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), c);
        if (rewrite == 0) {
            p += 16;
            out += 16;
            continue;
        }
        const unsigned kept = static_cast<unsigned>(__builtin_ctz(rewrite));
        p += kept;
        out = EncodeReserved(*p++, out + kept, hexDigits);
    }
    in = p;
    return out;
}

}  // namespace quillorn::url_encode_detail
