// Process start to window shown: the program against a minimal toolkit program showing one label,
// started in turn under the same Xvfb, so that both meet the same machine load. "Shown" is the
// X server mapping a top-level window whose _NET_WM_PID is the started process, seen by a client
// that watches the root window. Each program runs with its own empty home and configuration
// folders, and the program from a folder of its own, so no settings file of a build or of the user
// is read.

#include "program_sandbox.h"
#include "sample_stats.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillorn {
namespace {

using bench::Median;
using bench::ProgramSandbox;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBudget = 2.0;
constexpr int kStarts = 10;
constexpr auto kTimeout = std::chrono::seconds(20);

bool g_overBudget = false;

// Watches the X server for top-level windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection,
                                  xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (atom != nullptr) {
            m_pidAtom = atom->atom;
            m_ready = true;
        }
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    bool ready() const { return m_ready; }

    // The moment a top-level window of process pid was mapped, or none before the deadline.
    std::optional<Clock::time_point> WaitForMap(pid_t pid, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto now = Clock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                    PidOf(reinterpret_cast<xcb_map_notify_event_t*>(event)->window) == pid) {
                    return now;
                }
            }
            if (xcb_connection_has_error(m_connection) != 0) {
                return std::nullopt;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return std::nullopt;
    }

private:
    pid_t PidOf(xcb_window_t window) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &std::free);
        if (reply == nullptr || xcb_get_property_value_length(reply.get()) != 4) {
            return -1;
        }
        return static_cast<pid_t>(
            *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    bool m_ready = false;
};

struct Run {
    const bench::XvfbServer* xvfb;
    ProgramSandbox* sandbox;
    MapWatcher* watcher;
};
Run g_run{};

std::vector<std::string> ChildEnvironment() {
    const std::string display = g_run.xvfb->display();
    const std::vector<std::pair<std::string, std::string>> own = {
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"HOME", (*g_run.sandbox / "home").string()},
        {"XDG_CONFIG_HOME", (*g_run.sandbox / "config").string()},
        {"XDG_RUNTIME_DIR", (*g_run.sandbox / "runtime").string()},
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(own.begin(), own.end(), [&entry](const auto& kv) {
            return entry.rfind(kv.first + "=", 0) == 0;
        });
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : own) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

// Starts the program and gives the seconds from the start to its window mapped, or a negative
// value when no window came.
double TimeStart(const std::string& program) {
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string argument0 = program;
    char* argv[] = {argument0.data(), nullptr};

    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    const std::optional<Clock::time_point> mapped =
        g_run.watcher->WaitForMap(pid, start + kTimeout);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return mapped ? std::chrono::duration<double>(*mapped - start).count() : -1;
}

void BM_StartUpToWindowShown(benchmark::State& state) {
    const std::string program = (*g_run.sandbox / "program" / "quillorn").string();
    const std::string oneLabel = ONE_LABEL_PROGRAM_FILE;
    // Once each untimed: the first start of a binary reads it from disk.
    if (TimeStart(program) < 0 || TimeStart(oneLabel) < 0) {
        state.SkipWithError("a program never showed its window");
        return;
    }
    std::vector<double> programTimes;
    std::vector<double> oneLabelTimes;
    for (auto _ : state) {
        const double reference = TimeStart(oneLabel);
        const double measured = TimeStart(program);
        if (reference < 0 || measured < 0) {
            state.SkipWithError("a program never showed its window");
            return;
        }
        state.SetIterationTime(measured);
        programTimes.push_back(measured);
        oneLabelTimes.push_back(reference);
    }
    const double programMedian = Median(programTimes);
    const double oneLabelMedian = Median(oneLabelTimes);
    const double ratio = programMedian / oneLabelMedian;
    state.counters["program_ms"] = programMedian * 1e3;
    state.counters["one_label_ms"] = oneLabelMedian * 1e3;
    state.counters["ratio"] = ratio;
    if (ratio > kBudget) {
        std::printf("start-up: %.2f x the one-label program, budget %.1f: OVER BUDGET\n", ratio,
                    kBudget);
        g_overBudget = true;
    }
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    using namespace quillorn;
    const bench::XvfbServer xvfb("1920x1080");
    ProgramSandbox sandbox("quillorn-startup", QUILLORN_PROGRAM_FILE);
    if (!xvfb.running() || !sandbox.ready()) {
        std::fprintf(stderr, "could not start Xvfb or make the temporary folders\n");
        return 2;
    }
    MapWatcher watcher(xvfb.display());
    if (!watcher.ready()) {
        std::fprintf(stderr, "could not watch the X server\n");
        return 2;
    }
    g_run = {&xvfb, &sandbox, &watcher};
    benchmark::RegisterBenchmark("BM_StartUpToWindowShown", BM_StartUpToWindowShown)
        ->UseManualTime()
        ->Iterations(kStarts)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_overBudget ? 1 : 0;
}
