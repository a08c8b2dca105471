#include "codec/utf8_sanitize.h"

namespace quillorn {

namespace {
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at p (1 to 4), or 0 with `bad` set to the length of
// the maximal ill-formed subpart to replace.
std::size_t SequenceLength(const std::uint8_t* p, std::size_t left, std::size_t& bad) {
    const std::uint8_t c = p[0];
    bad = 1;
    if (c < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) {
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F;  // no encoded surrogates
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= left) {
            bad = k;
            return 0;
        }
        const std::uint8_t t = p[k];
        const std::uint8_t min = k == 1 ? lo : 0x80;
        const std::uint8_t max = k == 1 ? hi : 0xBF;
        if (t < min || t > max) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}
}  // namespace

std::string SanitizeUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = SequenceLength(bytes.data() + i, bytes.size() - i, bad);
        if (len == 0) {
            out += kReplacement;
            i += bad;
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        }
    }
    return out;
}

}  // namespace quillorn
