#include "codec/base64.h"

#include <array>

#include "codec/detail/base64_kernels.h"

namespace quillorn {

namespace base64_detail {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Output is produced in slices of this many groups into a stack buffer that stays in the L1 cache
// and appended to a string reserved at its final size: std::string cannot grow without filling
// the new characters first, and zero-filling tens of megabytes that are overwritten right after
// costs a whole extra pass over memory.
constexpr std::size_t kSliceGroups = 2048;
}  // namespace

char* EncodeScalar(const std::uint8_t*& in, const std::uint8_t* end, char* out) {
    const std::uint8_t* p = in;
    for (; end - p >= 3; p += 3, out += 4) {
        const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    }
    in = p;
    return out;
}

std::string Base64EncodeWith(const Base64Kernel& kernel, std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    std::string out;
    if (n == 0) {
        return out;
    }
    out.reserve((n + 2) / 3 * 4);

    std::array<char, kSliceGroups * 4> slice;
    const std::uint8_t* in = data.data();
    const std::uint8_t* const whole = in + n / 3 * 3;
    while (in != whole) {
        const std::uint8_t* sliceEnd =
            static_cast<std::size_t>(whole - in) > kSliceGroups * 3 ? in + kSliceGroups * 3 : whole;
        char* o = kernel.encode(in, sliceEnd, slice.data());
        o = EncodeScalar(in, sliceEnd, o);
        out.append(slice.data(), static_cast<std::size_t>(o - slice.data()));
    }

    // The last one or two bytes are encoded as if followed by zero bytes; the characters made only
    // of those added bytes are "=".
    if (const std::size_t rest = n % 3; rest != 0) {
        const std::uint32_t v =
            (std::uint32_t{in[0]} << 16) | (rest == 2 ? std::uint32_t{in[1]} << 8 : 0U);
        const char last[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                              rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
        out.append(last, 4);
    }
    return out;
}

}  // namespace base64_detail

std::string Base64Encode(std::span<const std::uint8_t> data) {
    static const base64_detail::Base64Kernel& kernel =
        base64_detail::AvailableBase64Kernels().front();
    return base64_detail::Base64EncodeWith(kernel, data);
}

}  // namespace quillorn
