// Kernel choice on CPUs without a vector kernel of our own.
#include "codec/detail/url_encode_kernels.h"

namespace quillorn::url_encode_detail {

std::span<const UrlEncodeKernel> AvailableUrlEncodeKernels() {
    static const UrlEncodeKernel kernels[] = {{"scalar", EncodeScalar}};
    return kernels;
}

}  // namespace quillorn::url_encode_detail
