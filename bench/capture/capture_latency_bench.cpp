// From the capture command to the frozen screen on a real X server, and the memory one 4K
// capture and crop takes. Each screen size runs in a child process with an Xvfb of its own, since
// an application connects to one display for its life. The click-to-screen time is split into its
// steps: the X server's own read of its framebuffer into shared memory (the floor no back end can
// beat), the back end's snapshot, and showing and painting the frozen screen.
#include "capture/capture_window.h"
#include "capture/detail/capture_canvas.h"
#include "capture/screen_capture.h"
#include "sample_stats.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quillorn {
namespace {

using bench::Median;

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
    const double median = Median(times);
    std::sort(times.begin(), times.end());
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
        const long idleShared = StatusKilobytes("RssShmem:");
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
        // Shared memory is the window's backing store and the capture's transfer segments.
        state.counters["shared_MB_now"] =
            static_cast<double>(StatusKilobytes("RssShmem:") - idleShared) / 1024;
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

// The floor: one request that makes the X server copy the whole screen into a segment that is
// already attached and whose pages are already in place, and nothing else.
void BM_ShmGetImageFloor(benchmark::State& state) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint16_t width = screen->width_in_pixels;
    const std::uint16_t height = screen->height_in_pixels;
    const int id = shmget(IPC_PRIVATE, std::size_t{width} * height * 4, IPC_CREAT | 0600);
    void* memory = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_generic_error_t* error =
        memory == reinterpret_cast<void*>(-1)
            ? nullptr
            : xcb_request_check(
                  connection,
                  xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), 0));
    if (id >= 0) {
        shmctl(id, IPC_RMID, nullptr);
    }
    if (memory == reinterpret_cast<void*>(-1) || error != nullptr) {
        std::free(error);
        state.SkipWithError("no shared memory segment");
        xcb_disconnect(connection);
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::free(
            xcb_shm_get_image_reply(connection,
                                    xcb_shm_get_image(connection, screen->root, 0, 0, width, height,
                                                      ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                    nullptr));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_ms"] = Median(times) * 1e3;
    xcb_shm_detach(connection, segment);
    xcb_disconnect(connection);
    shmdt(memory);
}

// The back end's snapshot, taken over and over into one buffer as the capture window does.
void BM_CaptureScreen(benchmark::State& state) {
    const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture();
    ByteBuffer snapshot;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        capture->CaptureScreenInto(snapshot);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        if (snapshot.empty()) {
            state.SkipWithError("no snapshot");
            return;
        }
    }
    state.counters["median_ms"] = Median(times) * 1e3;
}

// From showing a canvas that holds a snapshot to its first paint handed to the X server and drawn.
void BM_ShowFrozenScreen(benchmark::State& state) {
    const ByteBuffer snapshot = MakeScreenCapture()->CaptureScreen();
    CaptureCanvas canvas;
    canvas.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                          Qt::X11BypassWindowManagerHint);
    canvas.setGeometry(QGuiApplication::primaryScreen()->geometry());
    std::vector<double> times;
    for (auto _ : state) {
        canvas.SetSnapshot(snapshot);
        QSignalSpy shown(&canvas, &CaptureCanvas::snapshotShown);
        const auto start = std::chrono::steady_clock::now();
        canvas.show();
        if (!shown.wait(5000)) {
            state.SkipWithError("the canvas was never painted");
            return;
        }
        RoundTrip();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        canvas.hide();
        QTest::qWait(20);
    }
    state.counters["median_ms"] = Median(times) * 1e3;
}

int RunOneSize(int argc, char** argv, const std::string& size) {
    const bench::XvfbServer xvfb(size);
    if (!xvfb.running()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 2;
    }
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    const auto timed = [&size](const char* name, void (*fn)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + size).c_str(), fn)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    };
    // First, so that its idle size is that of a fresh process, not what earlier runs left.
    if (size == "3840x2160") {
        benchmark::RegisterBenchmark(("BM_CaptureAndCropPeakMemory/" + size).c_str(),
                                     BM_CaptureAndCropPeakMemory)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    timed("BM_ClickToFrozenScreen", BM_ClickToFrozenScreen, 10);
    timed("BM_ShmGetImageFloor", BM_ShmGetImageFloor, 20);
    timed("BM_CaptureScreen", BM_CaptureScreen, 20);
    timed("BM_ShowFrozenScreen", BM_ShowFrozenScreen, 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_overBudget ? 1 : 0;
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
