// From the global shortcut, and from the start of `quillorn --capture` with an instance running,
// to the frozen screen mapped, on an Xvfb of the benchmark's own at one screen size
// (--capture-size=WxH, default 1920x1080). The instance runs in the background, its window never
// shown, so there is nothing to wait for before the snapshot. The key goes in through XTest, as
// a keyboard's would; "mapped" is the X server's MapNotify of the instance's full-screen window,
// seen by a client watching the root window. The second process's own run, start to exit, is
// timed too: it only hands the request over.

#include "program_sandbox.h"
#include "sample_stats.h"
#include "xvfb_server.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int kRounds = 20;
constexpr auto kTimeout = std::chrono::seconds(20);
// The other process that must be beaten: a screenshot tool's daemon showing its full-screen
// overlay, measured on this machine at 70-80 ms (1080p) and 100-115 ms (4K); the faster end of
// each is the budget.
constexpr double kBudget1080Ms = 70.0;
constexpr double kBudget4kMs = 100.0;
constexpr double kSecondStartBudgetMs = 50.0;

bool g_overBudget = false;

double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The X side: watches the root window for windows mapped and unmapped, and sends input.
class XSide {
public:
    explicit XSide(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
        m_control = KeyCode(0xffe3);  // Control_L
        m_alt = KeyCode(0xffe9);      // Alt_L
        m_q = KeyCode('q');
        m_ready = m_control != 0 && m_alt != 0 && m_q != 0;
    }
    ~XSide() { xcb_disconnect(m_connection); }
    XSide(const XSide&) = delete;
    XSide& operator=(const XSide&) = delete;

    bool ready() const { return m_ready; }

    // Waits for a full-screen window to be mapped; meanwhile reaps `child` when it ends and
    // notes when. The moment of the map, or none before the deadline.
    std::optional<Clock::time_point> WaitForFrozenScreen(Clock::time_point deadline, pid_t child,
                                                         std::optional<Clock::time_point>* exited) {
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const auto now = Clock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                    const xcb_window_t window =
                        reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                    if (IsFullScreen(window)) {
                        m_frozen = window;
                        Reap(child, exited);
                        return now;
                    }
                }
            }
            Reap(child, exited);
            if (xcb_connection_has_error(m_connection) != 0) {
                return std::nullopt;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 1);
        }
        return std::nullopt;
    }

    // Cancels the frozen screen with a right click and waits for it to go.
    bool CancelFrozenScreen() {
        Input(XCB_MOTION_NOTIFY, 0, m_width / 2, m_height / 2);
        Input(XCB_BUTTON_PRESS, 3);
        Input(XCB_BUTTON_RELEASE, 3);
        const auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool gone =
                    (event->response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
                    reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == m_frozen;
                std::free(event);
                if (gone) {
                    return true;
                }
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, 5);
        }
        return false;
    }

    void HoldModifiers(bool down) {
        const std::uint8_t type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        Input(type, m_control);
        Input(type, m_alt);
    }
    void PressQ() {
        Input(XCB_KEY_PRESS, m_q);
        Input(XCB_KEY_RELEASE, m_q);
    }

private:
    void Input(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_flush(m_connection);
    }

    static void Reap(pid_t child, std::optional<Clock::time_point>* exited) {
        if (child > 0 && exited != nullptr && !*exited &&
            waitpid(child, nullptr, WNOHANG) == child) {
            *exited = Clock::now();
        }
    }

    bool IsFullScreen(xcb_window_t window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr),
            &std::free);
        return geometry && geometry->width == m_width && geometry->height == m_height;
    }

    std::uint8_t KeyCode(std::uint32_t keySym) {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(
                m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
                nullptr),
            &std::free);
        if (!mapping) {
            return 0;
        }
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping.get()); ++i) {
            if (symbols[i] == keySym) {
                return static_cast<std::uint8_t>(setup->min_keycode +
                                                 i / mapping->keysyms_per_keycode);
            }
        }
        return 0;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_frozen = 0;
    std::uint16_t m_width = 0;
    std::uint16_t m_height = 0;
    std::uint8_t m_control = 0;
    std::uint8_t m_alt = 0;
    std::uint8_t m_q = 0;
    bool m_ready = false;
};

struct Run {
    std::string display;
    std::string size;
    ProgramSandbox* sandbox;
    XSide* x;
    pid_t instance = -1;
};
Run g_run{};

std::vector<std::string> ChildEnvironment() {
    const std::vector<std::pair<std::string, std::string>> own = {
        {"DISPLAY", g_run.display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"HOME", (*g_run.sandbox / "home").string()},
        {"XDG_CONFIG_HOME", (*g_run.sandbox / "config").string()},
        {"XDG_RUNTIME_DIR", (*g_run.sandbox / "runtime").string()},
        // No notification service is asked; the measurement ends before any recognition.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (*g_run.sandbox / "no-bus").string()},
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (std::none_of(own.begin(), own.end(), [&entry](const auto& kv) {
                return entry.rfind(kv.first + "=", 0) == 0;
            })) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : own) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

pid_t StartCaptureCommand() {
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string program = (*g_run.sandbox / "program" / "quillorn").string();
    std::string capture = "--capture";
    char* argv[] = {program.data(), capture.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

double Budget() {
    return g_run.size == "3840x2160" ? kBudget4kMs : kBudget1080Ms;
}

void Report(benchmark::State& state, const char* what, const std::vector<double>& times) {
    const double median = Median(times);
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = Worst(times);
    state.counters["budget_ms"] = Budget();
    if (median >= Budget()) {
        std::printf("%s, %s: median %.1f ms, budget below %.0f ms: OVER BUDGET\n", what,
                    g_run.size.c_str(), median, Budget());
        g_overBudget = true;
    }
}

void BM_CaptureCommandToFrozenScreen(benchmark::State& state) {
    std::vector<double> times;
    std::vector<double> secondStart;
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t second = StartCaptureCommand();
        std::optional<Clock::time_point> exited;
        const auto mapped = g_run.x->WaitForFrozenScreen(start + kTimeout, second, &exited);
        if (!exited && second > 0) {
            waitpid(second, nullptr, 0);
            exited = Clock::now();
        }
        if (!mapped || !g_run.x->CancelFrozenScreen()) {
            state.SkipWithError("the frozen screen did not come and go");
            return;
        }
        times.push_back(Ms(*mapped - start));
        secondStart.push_back(Ms(*exited - start));
        state.SetIterationTime(times.back() / 1e3);
    }
    Report(state, "quillorn --capture to frozen screen", times);
    const double secondMedian = Median(secondStart);
    state.counters["second_start_ms"] = secondMedian;
    if (secondMedian >= kSecondStartBudgetMs) {
        std::printf(
            "second start of quillorn --capture: median %.1f ms to exit, budget %.0f ms: "
            "OVER BUDGET\n",
            secondMedian, kSecondStartBudgetMs);
        g_overBudget = true;
    }
}

void BM_HotkeyToFrozenScreen(benchmark::State& state) {
    std::vector<double> times;
    for (auto _ : state) {
        g_run.x->HoldModifiers(true);
        const auto start = Clock::now();
        g_run.x->PressQ();
        const auto mapped = g_run.x->WaitForFrozenScreen(start + kTimeout, -1, nullptr);
        g_run.x->HoldModifiers(false);
        if (!mapped || !g_run.x->CancelFrozenScreen()) {
            state.SkipWithError("the frozen screen did not come and go");
            return;
        }
        times.push_back(Ms(*mapped - start));
        state.SetIterationTime(times.back() / 1e3);
    }
    Report(state, "hotkey to frozen screen", times);
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    using namespace quillorn;
    std::string size = "1920x1080";
    const std::string sizeFlag = "--capture-size=";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]).rfind(sizeFlag, 0) == 0) {
            size = std::string(argv[i]).substr(sizeFlag.size());
        } else {
            rest.push_back(argv[i]);
        }
    }
    const bench::XvfbServer xvfb(size);
    ProgramSandbox sandbox("quillorn-desktop", QUILLORN_PROGRAM_FILE);
    if (!xvfb.running() || !sandbox.ready()) {
        std::fprintf(stderr, "could not start Xvfb or make the temporary folders\n");
        return 2;
    }
    XSide x(xvfb.display());
    if (!x.ready()) {
        std::fprintf(stderr, "could not watch the X server or find the shortcut's keys\n");
        return 2;
    }
    g_run = {xvfb.display(), size, &sandbox, &x};

    // The instance: started by the capture command itself, it stays in the background once its
    // first frozen screen is cancelled. Twice untimed, so that the binary and the screen's
    // memory are warm.
    g_run.instance = StartCaptureCommand();
    bool warm = g_run.instance > 0 &&
                x.WaitForFrozenScreen(Clock::now() + kTimeout, -1, nullptr).has_value() &&
                x.CancelFrozenScreen();
    const pid_t again = warm ? StartCaptureCommand() : -1;
    warm = warm && x.WaitForFrozenScreen(Clock::now() + kTimeout, -1, nullptr).has_value() &&
           x.CancelFrozenScreen();
    if (again > 0) {
        waitpid(again, nullptr, 0);
    }
    if (!warm) {
        std::fprintf(stderr, "the program never showed its frozen screen\n");
        return 2;
    }

    const std::string suffix = "/" + size;
    benchmark::RegisterBenchmark(("BM_CaptureCommandToFrozenScreen" + suffix).c_str(),
                                 BM_CaptureCommandToFrozenScreen)
        ->UseManualTime()
        ->Iterations(kRounds)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_HotkeyToFrozenScreen" + suffix).c_str(),
                                 BM_HotkeyToFrozenScreen)
        ->UseManualTime()
        ->Iterations(kRounds)
        ->Unit(benchmark::kMillisecond);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(g_run.instance, SIGTERM);
    waitpid(g_run.instance, nullptr, 0);
    return g_overBudget ? 1 : 0;
}
