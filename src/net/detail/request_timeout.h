#pragma once

#include <cstdint>

namespace quillorn {

// The time-out in milliseconds set for every phase of a request: 15000 when `timeoutSeconds` is
// below 1 (also when it is not given), else the seconds times 1000; -1 (set none, keep the HTTP
// client's own) when `timeoutSeconds` is -1.
std::int32_t RequestTimeoutMs(std::int32_t timeoutSeconds);

}  // namespace quillorn
