#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillorn::testsupport {

// Environment of a child: the test's own, with these variables replaced or added.
using EnvironmentChanges = std::map<std::string, std::string>;

struct CommandResult {
    int exitCode = -1;   // -1 when the command did not end in time or could not start
    std::string output;  // standard output
};

// Runs a command (no shell) to its end, or kills it after `timeout`.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const EnvironmentChanges& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A child process that runs beside the test, killed when this object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // extraFd, when not -1, stays open in the child under the same number.
    bool Start(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
               const std::string& logFile, int extraFd = -1);
    bool running();
    // The exit code once the child ended within `timeout` (128 + signal when killed by one).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    void Stop();

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

}  // namespace quillorn::testsupport
