// Kernel choice on CPUs without a vector kernel of our own.
#include "codec/detail/base64_kernels.h"

namespace quillorn::base64_detail {

std::span<const Base64Kernel> AvailableBase64Kernels() {
    static const Base64Kernel kernels[] = {{"scalar", EncodeScalar}};
    return kernels;
}

}  // namespace quillorn::base64_detail
