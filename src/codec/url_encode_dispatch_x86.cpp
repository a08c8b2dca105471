// Kernel choice on x86-64, asked of the CPU once at first use.
#include <vector>

#include "codec/detail/url_encode_kernels.h"
#include "codec/detail/url_encode_x86.h"

namespace quillorn::url_encode_detail {

std::span<const UrlEncodeKernel> AvailableUrlEncodeKernels() {
    static const std::vector<UrlEncodeKernel> kernels = [] {
        std::vector<UrlEncodeKernel> list;
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            list.push_back({"avx2", EncodeAvx2});
        }
        list.push_back({"sse2", EncodeSse2});
        list.push_back({"scalar", EncodeScalar});
        return list;
    }();
    return kernels;
}

}  // namespace quillorn::url_encode_detail
