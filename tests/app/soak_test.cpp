// Long runs of the real window: hundreds of recognitions against the fake service and hundreds of
// captures through the real button and canvas. Memory stays flat, every run gives the buttons
// back, and no thread or file descriptor outlives its run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cstdio>

#include "capture/capture_window.h"
#include "capture/detail/capture_canvas.h"
#include "fault_fixture.h"

// The sanitizer keeps freed blocks in quarantine, by default up to 256 MB, so that a late use is
// caught; for a soak that is a slow climb of resident memory that looks exactly like a leak.
// A small quarantine still catches a use right after the free.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

namespace quillorn::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

void Report(const char* what, const ProcessCensus& before, const ProcessCensus& after) {
    const double growth =
        (static_cast<double>(after.residentBytes) - static_cast<double>(before.residentBytes)) /
        static_cast<double>(kMiB);
    std::printf("%s: resident %.1f MiB -> %.1f MiB (%+.1f MiB), threads %d -> %d, fds %d -> %d\n",
                what, static_cast<double>(before.residentBytes) / kMiB,
                static_cast<double>(after.residentBytes) / kMiB, growth, before.threads,
                after.threads, before.openFiles, after.openFiles);
    ::testing::Test::RecordProperty("resident_growth_kib",
                                    std::to_string((static_cast<long long>(after.residentBytes) -
                                                    static_cast<long long>(before.residentBytes)) /
                                                   1024));
}

class SoakTest : public FaultWindowTest {};

// Three hundred runs in a row, the two online services taking turns. The first runs warm up what
// is made once (the token, the toolkit's caches, the allocator's pools); the rest are measured.
TEST_F(SoakTest, ThreeHundredRecognitionsLeaveNoTrace) {
    constexpr int kRuns = 300;
    constexpr int kWarmUp = 20;
    // 240 x 160 x 4 bytes: a leak of the image, its Base64 text or its form body on every run
    // would add at least 40 MiB over the measured runs. Under the sanitizer the runs that leak
    // nothing still grow by 4 to 15 MiB (thread stacks and per-thread caches that are kept for
    // reuse), so the bound sits between the two.
    constexpr int kWidth = 240;
    constexpr int kHeight = 160;
    constexpr std::size_t kAllowedGrowth = 24 * kMiB;

    StartFake();
    WriteSettings();
    ShowWindow();
    SelectPattern(kWidth, kHeight);
    const QString expected = QStringLiteral("第一行文字\nSecond line 2\n");

    ProcessCensus before;
    for (int run = 0; run < kRuns; ++run) {
        if (run == kWarmUp) {
            // The last warm-up worker may still be on its way out.
            QTest::qWait(300);
            before = SettledCensus();
        }
        QPushButton* button = run % 2 == 0 ? window().baiduButton() : window().paddleButton();
        Click(button);
        ASSERT_TRUE(WaitForIdle())
            << "run " << run << " did not end: " << ResultText().toStdString();
        ASSERT_EQ(ResultText(), expected) << "run " << run;
        ASSERT_TRUE(window().captureButton()->isEnabled());
        ASSERT_TRUE(window().saveButton()->isEnabled());
        // The toolkit's pool threads come and go with the painting; each new one costs a stack
        // and allocator caches, up to one per core. Letting the idle ones go now and then keeps
        // that bounded noise out of a figure meant to show what the runs keep.
        if (run % 25 == 24) {
            QThreadPool::globalInstance()->waitForDone(10000);
        }
    }
    // Only the first Baidu run asked for a token.
    int tokenRequests = 0;
    for (const auto& request : fake().Requests()) {
        tokenRequests += request.path == kTokenPath;
    }
    EXPECT_EQ(tokenRequests, 1);

    QThreadPool::globalInstance()->waitForDone(10000);
    const int threads = WaitForThreadsAtMost(before.threads);
    const ProcessCensus after = SettledCensus();
    Report("300 recognitions", before, after);
    EXPECT_LE(threads, before.threads) << "worker threads outlived their runs";
    EXPECT_LE(after.openFiles, before.openFiles) << "file descriptors leaked";
    EXPECT_LT(after.residentBytes, before.residentBytes + kAllowedGrowth)
        << "resident memory grew by " << (after.residentBytes - before.residentBytes) / kMiB
        << " MiB";
}

// Two hundred captures through "截图", each framed on the canvas with the mouse: a new snapshot
// and a new selection every time, the old ones released.
TEST_F(SoakTest, TwoHundredCapturesLeaveNoTrace) {
    constexpr int kCaptures = 200;
    constexpr int kWarmUp = 20;
    // A 300 x 200 selection is 240,000 bytes: keeping one per capture would add 40 MiB.
    constexpr QSize kRegion(300, 200);
    constexpr std::size_t kAllowedGrowth = 16 * kMiB;

    ShowWindow();
    CaptureWindow* capture = window().captureWindow();
    ProcessCensus before;
    for (int i = 0; i < kCaptures; ++i) {
        if (i == kWarmUp) {
            before = SettledCensus();
        }
        QSignalSpy shown(capture, &CaptureWindow::captureShown);
        Click(window().captureButton());
        ASSERT_TRUE(shown.wait(10000)) << "capture " << i << " showed no snapshot";
        ASSERT_FALSE(window().isVisible());
        CaptureCanvas* canvas = capture->canvas();
        const QPoint from(5 + i % 40, 7 + i % 30);
        const QPoint to = from + QPoint(kRegion.width(), kRegion.height());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().isVisible(); }, 10000))
            << "capture " << i << ": the main window did not come back";
        ASSERT_FALSE(capture->isVisible());
        ASSERT_EQ(window().pictureBox()->pixmap().deviceIndependentSize().toSize(), kRegion)
            << "capture " << i;
        ASSERT_EQ(state().currentImage()->size(),
                  54u + static_cast<std::size_t>(kRegion.width() * kRegion.height() * 4));
        ASSERT_TRUE(ButtonsEnabled());
        ASSERT_TRUE(window().captureButton()->isEnabled());
    }
    QThreadPool::globalInstance()->waitForDone(10000);
    const int threads = WaitForThreadsAtMost(before.threads);
    const ProcessCensus after = SettledCensus();
    Report("200 captures", before, after);
    EXPECT_LE(threads, before.threads);
    EXPECT_LE(after.openFiles, before.openFiles);
    EXPECT_LT(after.residentBytes, before.residentBytes + kAllowedGrowth)
        << "resident memory grew by " << (after.residentBytes - before.residentBytes) / kMiB
        << " MiB";
}

}  // namespace
}  // namespace quillorn::test
