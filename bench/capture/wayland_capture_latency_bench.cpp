// From the capture command to the frozen screen on a Wayland compositor through the desktop
// portal, beyond the capture wait: the portal's round trip, its picture written and read back,
// and showing and painting the frozen screen. Run inside scripts/wayland-session.sh (headless
// sway, 1920x1080), as the portal's own user.
#include "capture/capture_window.h"
#include "capture/detail/capture_canvas.h"
#include "capture/screen_capture.h"
#include "sample_stats.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace quillorn {
namespace {

using bench::Median;

constexpr double kWaitSeconds = 0.3;
constexpr double kLatencyBudgetSeconds = 0.120;

bool g_overBudget = false;

void Report(benchmark::State& state, std::vector<double> times, bool budgeted) {
    if (times.empty()) {
        return;
    }
    // The median: the first request of a process also starts the portal's back end.
    const double median = Median(times);
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = median * 1e3;
    state.counters["worst_ms"] = times.back() * 1e3;
    if (budgeted && median > kLatencyBudgetSeconds) {
        std::fprintf(stderr,
                     "click to frozen screen on Wayland: %.1f ms beyond the wait, budget "
                     "%.0f ms: OVER BUDGET\n",
                     median * 1e3, kLatencyBudgetSeconds * 1e3);
        g_overBudget = true;
    }
}

void BM_WaylandClickToFrozenScreen(benchmark::State& state) {
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    (void)QTest::qWaitForWindowExposed(&mainWindow);
    CaptureWindow window(MakeScreenCapture());
    std::vector<double> times;
    for (auto _ : state) {
        QSignalSpy shown(&window, &CaptureWindow::captureShown);
        const auto start = std::chrono::steady_clock::now();
        window.StartCapture(&mainWindow);
        if (!shown.wait(5000) || !window.messageLabel()->text().isEmpty()) {
            state.SkipWithError("no frozen screen: is the portal running?");
            return;
        }
        const double beyondWait =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() -
            kWaitSeconds;
        state.SetIterationTime(beyondWait);
        times.push_back(beyondWait);
        window.canvas()->OnCanvasRightUp();
        (void)QTest::qWaitForWindowExposed(&mainWindow);
        QTest::qWait(50);
    }
    Report(state, std::move(times), true);
}
BENCHMARK(BM_WaylandClickToFrozenScreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// The portal's part alone: request to picture in hand.
void BM_PortalSnapshot(benchmark::State& state) {
    const std::unique_ptr<ScreenCapture> capture = MakeScreenCapture();
    ByteBuffer snapshot;
    std::vector<double> times;
    for (auto _ : state) {
        QSignalSpy finished(capture.get(), &ScreenCapture::snapshotFinished);
        const auto start = std::chrono::steady_clock::now();
        capture->RequestSnapshot(snapshot);
        if (!finished.wait(5000) || snapshot.empty()) {
            state.SkipWithError("the portal gave no picture");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    Report(state, std::move(times), false);
}
BENCHMARK(BM_PortalSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return quillorn::g_overBudget ? 1 : 0;
}
