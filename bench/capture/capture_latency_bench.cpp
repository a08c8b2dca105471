// From the capture command to the frozen screen on a real X server, and the memory one 4K
// capture and crop takes. Each screen size runs in a child process with an Xvfb of its own, since
// an application connects to one display for its life.
#include "capture/capture_canvas.h"
#include "capture/capture_window.h"
#include "capture/screen_capture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace quillorn {
namespace {

constexpr double kWaitSeconds = 0.3;
constexpr double kLatencyBudgetSeconds = 0.040;
constexpr double kMemoryBudget = 3.0;

bool g_overBudget = false;

// Makes the X server finish everything the application has sent: a frame handed over but not
// yet drawn is not on the screen.
void RoundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr) {
        xcb_connection_t* connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

struct Scene {
    Scene() : window(MakeScreenCapture()) {
        mainWindow.resize(400, 300);
        mainWindow.show();
        (void)QTest::qWaitForWindowExposed(&mainWindow);
    }

    bool CaptureAndWait() {
        QSignalSpy shown(&window, &CaptureWindow::captureShown);
        window.StartCapture(&mainWindow);
        if (!shown.wait(5000)) {
            return false;
        }
        RoundTrip();
        return true;
    }

    void Cancel() {
        window.canvas()->OnCanvasRightUp();
        (void)QTest::qWaitForWindowExposed(&mainWindow);
        QTest::qWait(20);
    }

    QWidget mainWindow;
    CaptureWindow window;
};

void BM_ClickToFrozenScreen(benchmark::State& state) {
    Scene scene;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!scene.CaptureAndWait()) {
            state.SkipWithError("the capture window was never shown");
            return;
        }
        const double beyondWait =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
            kWaitSeconds;
        state.SetIterationTime(beyondWait);
        times.push_back(beyondWait);
        scene.Cancel();
    }
    if (times.empty()) {
        return;
    }
    // The median: the first capture of a process also pays for setting up the window's buffers.
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median * 1e3;
    state.counters["worst_ms"] = times.back() * 1e3;
    if (median > kLatencyBudgetSeconds) {
        std::printf(
            "click to frozen screen: %.1f ms beyond the wait, budget %.0f ms: OVER BUDGET\n",
            median * 1e3, kLatencyBudgetSeconds * 1e3);
        g_overBudget = true;
    }
}

void BM_CaptureAndCropPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        Scene scene;
        QTest::qWait(100);
        const long idle = StatusKilobytes("VmRSS:");
        // Start the peak over from the idle size.
        std::ofstream("/proc/self/clear_refs") << "5";
        std::shared_ptr<const ByteBuffer> image;
        QObject::connect(
            &scene.window, &CaptureWindow::selectionCompleted,
            [&image](std::shared_ptr<const ByteBuffer> crop) { image = std::move(crop); });
        if (!scene.CaptureAndWait()) {
            state.SkipWithError("the capture window was never shown");
            return;
        }
        CaptureCanvas* canvas = scene.window.canvas();
        canvas->OnCanvasLeftDown(QPointF(100, 100));
        canvas->OnCanvasMouseMove(QPointF(1000, 700));
        QTest::qWait(20);
        canvas->OnCanvasLeftUp(QPointF(1900, 1000));
        QTest::qWait(50);
        const long peak = StatusKilobytes("VmHWM:");
        const double snapshotKb = static_cast<double>(scene.window.screenSnapshot().size()) / 1024;
        const double ratio = static_cast<double>(peak - idle) / snapshotKb;
        state.counters["idle_MB"] = static_cast<double>(idle) / 1024;
        state.counters["peak_above_idle_MB"] = static_cast<double>(peak - idle) / 1024;
        state.counters["snapshot_MB"] = snapshotKb / 1024;
        state.counters["ratio"] = ratio;
        if (image == nullptr || image->empty()) {
            std::printf("snapshot %zu bytes, crop %zu bytes\n",
                        scene.window.screenSnapshot().size(),
                        image == nullptr ? std::size_t{0} : image->size());
            state.SkipWithError("no crop");
            return;
        }
        if (ratio > kMemoryBudget) {
            std::printf("peak memory: %.2f x the snapshot above idle, budget %.1f: OVER BUDGET\n",
                        ratio, kMemoryBudget);
            g_overBudget = true;
        }
    }
}

// Starts Xvfb on a display it picks itself; gives its pid, or -1.
pid_t StartXvfb(const std::string& size, std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = size + "x24";
    std::vector<const char*> args = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                     screen.c_str(), "-nolisten",  "tcp",      nullptr};
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(args.data()), environ);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[32] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
    return pid;
}

int RunOneSize(int argc, char** argv, const std::string& size) {
    std::string display;
    const pid_t xvfb = StartXvfb(size, display);
    if (xvfb < 0) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 2;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        benchmark::RegisterBenchmark(("BM_ClickToFrozenScreen/" + size).c_str(),
                                     BM_ClickToFrozenScreen)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
        if (size == "3840x2160") {
            benchmark::RegisterBenchmark(("BM_CaptureAndCropPeakMemory/" + size).c_str(),
                                         BM_CaptureAndCropPeakMemory)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = g_overBudget ? 1 : 0;
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return status;
}

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    const std::string sizeFlag = "--capture-size=";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(sizeFlag, 0) == 0) {
            const std::string size = std::string(argv[i]).substr(sizeFlag.size());
            std::vector<char*> rest(argv, argv + argc);
            rest.erase(rest.begin() + i);
            int restCount = static_cast<int>(rest.size());
            return quillorn::RunOneSize(restCount, rest.data(), size);
        }
    }
    int status = 0;
    for (const char* size : {"1920x1080", "3840x2160"}) {
        std::vector<std::string> args(argv, argv + argc);
        args.push_back(sizeFlag + size);
        std::vector<char*> childArgs;
        for (std::string& a : args) {
            childArgs.push_back(a.data());
        }
        childArgs.push_back(nullptr);
        pid_t child = -1;
        int childStatus = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgs.data(), environ) !=
                0 ||
            waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0) {
            status = 1;
        }
    }
    return status;
}
