#include "net/detail/request_timeout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace quillorn {
namespace {

TEST(RequestTimeoutTest, MapsSecondsToPhaseMilliseconds) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 15000},  {-5, 15000}, {INT32_MIN, 15000},      {1, 1000},
        {30, 30000}, {-1, -1},    {INT32_MAX, 2147483000},
    };
    for (const auto& [seconds, milliseconds] : cases) {
        EXPECT_EQ(RequestTimeoutMs(seconds), milliseconds) << seconds;
    }
}

}  // namespace
}  // namespace quillorn
