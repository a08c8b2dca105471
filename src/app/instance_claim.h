#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/instance_socket.h"

namespace quillorn {

// How one start of the program goes on: hand its request to the running instance and end, or
// become the running instance itself.
struct InstanceClaim {
    std::optional<int> exitCode;       // set: the process ends now with this code
    std::filesystem::path socketPath;  // where to listen, when the lock is held
    InstanceLock lock;                 // held: this process is the running instance
};

// Hands the arguments to the running instance, or takes its place when there is none. When no
// private socket can be had, the process runs on its own without the lock.
InstanceClaim ClaimInstance(const std::vector<std::string>& arguments);

}  // namespace quillorn
