#pragma once

#include <cstdint>

namespace quillorn {

// The time-out in milliseconds set for every phase of a request: 15000 when `timeoutSeconds` is
// below 1 (also when it is not given), else the seconds times 1000; -1 (set none, keep the HTTP
// client's own) when `timeoutSeconds` is -1.
std::int32_t RequestTimeoutMs(std::int32_t timeoutSeconds);

// The overall limit of one request in milliseconds, -1 for none: `deadlineSeconds` when above 0,
// none when below 0; when 0, a little above a stalled connect plus a stalled reply (twice the
// phase time-out and 5 s more), or none when the phase time-outs are the client's own.
std::int32_t RequestDeadlineMs(std::int32_t timeoutSeconds, std::int32_t deadlineSeconds);

}  // namespace quillorn
