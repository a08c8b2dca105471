#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "recognition_window.h"
#include "support/file_overrides.h"

namespace quillorn::test {

// What the kernel says about this process right now.
struct ProcessCensus {
    std::size_t residentBytes = 0;      // VmRSS
    std::size_t peakResidentBytes = 0;  // VmHWM
    int threads = 0;                    // entries of /proc/self/task
    int openFiles = 0;                  // entries of /proc/self/fd
};
ProcessCensus TakeCensus();

// Waits, handling events, until the process has no more threads than `threads` (the detached
// workers of finished runs need a moment to go); the count seen last.
int WaitForThreadsAtMost(int threads, int timeoutMs = 10000);

// The census once the toolkit's shared thread pool has let its idle threads go. The pool starts
// threads for its own work (image conversions among them) and keeps each for half a minute, up to
// one per core; left alone, they would pass for threads that a run leaked.
ProcessCensus SettledCensus();

// The children of this process running `program` (the kernel's 15-character name).
std::vector<pid_t> ChildrenNamed(const std::string& program);

// The recognition window against a fake service that may be made to fail, and for long runs.
class FaultWindowTest : public RecognitionWindowTest {
protected:
    // Runs under load, and the first one after a fault, may take longer than usual to finish.
    FaultWindowTest() { m_waitMs = 30000; }

    // Ends the fake service with SIGKILL: no reply, no orderly close, just a dead peer.
    void KillFake();
};

}  // namespace quillorn::test
