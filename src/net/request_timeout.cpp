#include "net/detail/request_timeout.h"

namespace quillorn {

std::int32_t RequestTimeoutMs(std::int32_t timeoutSeconds) {
    if (timeoutSeconds == -1) {
        return -1;
    }
    if (timeoutSeconds < 1) {
        return 15000;
    }
    // Beyond this the product would overflow the millisecond setting.
    constexpr std::int32_t kLargestSeconds = INT32_MAX / 1000;
    return (timeoutSeconds > kLargestSeconds ? kLargestSeconds : timeoutSeconds) * 1000;
}

}  // namespace quillorn
