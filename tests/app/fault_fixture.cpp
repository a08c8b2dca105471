#include "fault_fixture.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillorn::test {
namespace {

int EntriesIn(const char* folder) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

std::size_t StatusKilobytes(const std::string& status, const std::string& field) {
    const std::size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoull(status.substr(at + field.size() + 2)) * 1024;
}

}  // namespace

ProcessCensus TakeCensus() {
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    std::string status = "\n";
    status += text.str();
    ProcessCensus census;
    census.residentBytes = StatusKilobytes(status, "VmRSS");
    census.peakResidentBytes = StatusKilobytes(status, "VmHWM");
    census.threads = EntriesIn("/proc/self/task");
    // The iterator's own descriptor is counted too; it is open in every count alike.
    census.openFiles = EntriesIn("/proc/self/fd");
    return census;
}

int WaitForThreadsAtMost(int threads, int timeoutMs) {
    int now = TakeCensus().threads;
    const bool settled = QTest::qWaitFor(
        [&] {
            now = TakeCensus().threads;
            return now <= threads;
        },
        timeoutMs);
    return settled ? now : TakeCensus().threads;
}

ProcessCensus SettledCensus() {
    QThreadPool::globalInstance()->waitForDone(10000);
    // Freed memory the allocator keeps in its per-thread arenas (one per worker thread that ever
    // ran, up to eight per core) is no trace of the runs; what is still in use stays counted.
    ::malloc_trim(0);
    return TakeCensus();
}

std::vector<pid_t> ChildrenNamed(const std::string& program) {
    std::vector<pid_t> children;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold spaces, so it ends at the last ")".
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == program) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

void FaultWindowTest::KillFake() {
    const std::vector<pid_t> children = ChildrenNamed("fake-ocr-servic");
    ASSERT_EQ(children.size(), 1u) << "expected exactly one fake service";
    ASSERT_EQ(::kill(children.front(), SIGKILL), 0);
}

}  // namespace quillorn::test
