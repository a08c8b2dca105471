#include "net/detail/request_timeout.h"

namespace quillorn {
namespace {
// Beyond this the product would overflow the millisecond setting.
constexpr std::int32_t kLargestSeconds = INT32_MAX / 1000;
}  // namespace

std::int32_t RequestTimeoutMs(std::int32_t timeoutSeconds) {
    if (timeoutSeconds == -1) {
        return -1;
    }
    if (timeoutSeconds < 1) {
        return 15000;
    }
    return (timeoutSeconds > kLargestSeconds ? kLargestSeconds : timeoutSeconds) * 1000;
}

std::int32_t RequestDeadlineMs(std::int32_t timeoutSeconds, std::int32_t deadlineSeconds) {
    if (deadlineSeconds > 0) {
        return (deadlineSeconds > kLargestSeconds ? kLargestSeconds : deadlineSeconds) * 1000;
    }
    const std::int32_t phaseMs = RequestTimeoutMs(timeoutSeconds);
    if (deadlineSeconds < 0 || phaseMs < 0) {
        return -1;
    }
    constexpr std::int64_t kMarginMs = 5000;
    const std::int64_t total = std::int64_t{phaseMs} * 2 + kMarginMs;
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

}  // namespace quillorn
