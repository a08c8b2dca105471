#include "codec/url_encode.h"

#include <array>

#include "codec/detail/url_encode_kernels.h"

namespace quillorn {

namespace url_encode_detail {

namespace {
// Input is taken in slices encoded into a stack buffer that stays in the L1 cache and appended to
// the reserved string: std::string cannot grow without filling the new characters first, and
// filling three bytes per input byte would touch three times the memory the result needs.
constexpr std::size_t kSliceBytes = 4096;
}  // namespace

char* EncodeScalar(const std::uint8_t*& in, const std::uint8_t* end, char* out,
                   const char* hexDigits) {
    for (; in != end; ++in) {
        const std::uint8_t c = *in;
        if (kUnreserved[c]) {
            *out++ = static_cast<char>(c);
        } else {
            out = EncodeReserved(c, out, hexDigits);
        }
    }
    return out;
}

std::string UrlEncodeWith(const UrlEncodeKernel& kernel, std::span<const std::uint8_t> bytes,
                          bool upperCase) {
    const char* hexDigits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    if (bytes.empty()) {
        return out;
    }
    // Reserved once at the most the input can need, so the string never moves while it grows.
    out.reserve(bytes.size() * 3);

    std::array<char, kSliceBytes * 3 + kOutputSlack> slice;
    const std::uint8_t* in = bytes.data();
    const std::uint8_t* const end = in + bytes.size();
    while (in != end) {
        const std::uint8_t* sliceEnd =
            static_cast<std::size_t>(end - in) > kSliceBytes ? in + kSliceBytes : end;
        char* o = kernel.encode(in, sliceEnd, slice.data(), hexDigits);
        o = EncodeScalar(in, sliceEnd, o, hexDigits);
        out.append(slice.data(), static_cast<std::size_t>(o - slice.data()));
    }
    return out;
}

}  // namespace url_encode_detail

std::string UrlEncode(std::span<const std::uint8_t> bytes, bool upperCase) {
    static const url_encode_detail::UrlEncodeKernel& kernel =
        url_encode_detail::AvailableUrlEncodeKernels().front();
    return url_encode_detail::UrlEncodeWith(kernel, bytes, upperCase);
}

std::string UrlEncode(std::string_view text, bool upperCase) {
    return UrlEncode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                     upperCase);
}

}  // namespace quillorn
