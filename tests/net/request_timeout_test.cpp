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

TEST(RequestTimeoutTest, DeadlineDefaultsAboveAStalledConnectPlusAStalledReply) {
    struct Case {
        std::int32_t timeoutSeconds;
        std::int32_t deadlineSeconds;
        std::int32_t milliseconds;
    };
    const Case cases[] = {
        {30, 0, 65000}, {0, 0, 35000}, {-1, 0, -1},
        {30, 3, 3000},  {30, -1, -1},  {INT32_MAX, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestDeadlineMs(c.timeoutSeconds, c.deadlineSeconds), c.milliseconds)
            << c.timeoutSeconds << " " << c.deadlineSeconds;
    }
}

}  // namespace
}  // namespace quillorn
