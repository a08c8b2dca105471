// Kernel choice on x86-64, asked of the CPU once at first use.
#include <vector>

#include "codec/detail/base64_kernels.h"
#include "codec/detail/base64_x86.h"

namespace quillorn::base64_detail {

std::span<const Base64Kernel> AvailableBase64Kernels() {
    static const std::vector<Base64Kernel> kernels = [] {
        std::vector<Base64Kernel> list;
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            list.push_back({"avx2", EncodeAvx2});
        }
        if (__builtin_cpu_supports("ssse3")) {
            list.push_back({"ssse3", EncodeSsse3});
        }
        list.push_back({"scalar", EncodeScalar});
        return list;
    }();
    return kernels;
}

}  // namespace quillorn::base64_detail
