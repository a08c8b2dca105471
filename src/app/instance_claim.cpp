#include "app/instance_claim.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "logging/log.h"

namespace quillorn {
namespace {

// Another start holds the lock but does not listen yet: it is starting up. Asking again for this
// long covers a slow start; after that this process runs on its own.
constexpr auto kStartingPeerWait = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(20);

}  // namespace

InstanceClaim ClaimInstance(const std::vector<std::string>& arguments) {
    InstanceClaim claim;
    claim.socketPath = InstanceSocketPath();
    if (claim.socketPath.empty()) {
        return claim;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartingPeerWait;
    do {
        switch (HandOverToInstance(claim.socketPath, arguments)) {
            case HandOverResult::kDelivered:
                claim.exitCode = 0;
                return claim;
            case HandOverResult::kFailed:
                std::fputs("quillorn: the running instance did not answer\n", stderr);
                claim.exitCode = 1;
                return claim;
            case HandOverResult::kNoInstance:
                if (TryLockInstance(claim.socketPath, claim.lock)) {
                    return claim;
                }
                break;
        }
        std::this_thread::sleep_for(kRetryPause);
    } while (std::chrono::steady_clock::now() < deadline);
    Log(LogCategory::kDesktop, LogLevel::kWarning,
        "single instance: another start holds the lock but does not answer; running on its own");
    return claim;
}

}  // namespace quillorn
