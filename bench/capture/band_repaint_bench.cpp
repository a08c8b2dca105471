// The rubber band on a 4K canvas: a pointer move must repaint only the strips of the old and the
// new band, their outlines and the size readout, at most a tenth of the cost of repainting the
// whole canvas.
#include "capture/detail/capture_canvas.h"
#include "capture/detail/snapshot_bitmap.h"

#include "ratio_report.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace quillorn {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

struct Canvas4K {
    Canvas4K() {
        QImage screen(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(screen.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                row[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
            }
        }
        snapshot = SnapshotFromImage(screen);
        canvas.resize(kWidth, kHeight);
        canvas.SetSnapshot(snapshot);
    }

    ByteBuffer snapshot;
    CaptureCanvas canvas;
    QImage target{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

Canvas4K& Shared() {
    static Canvas4K canvas;
    return canvas;
}

void BM_FullRepaint(benchmark::State& state) {
    Canvas4K& c = Shared();
    const QRegion all(c.canvas.rect());
    for (auto _ : state) {
        c.canvas.render(&c.target, QPoint(), all);
        benchmark::DoNotOptimize(c.target.constBits());
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// One pointer move of a large drag: the handler, then the repaint of exactly the region it asked
// the window system to update.
void BM_BandMove(benchmark::State& state) {
    Canvas4K& c = Shared();
    c.canvas.OnCanvasLeftDown(QPointF(100, 100));
    int step = 0;
    for (auto _ : state) {
        const QPointF to(3000 + (step & 1), 2000 + (step & 1));
        ++step;
        c.canvas.OnCanvasMouseMove(to);
        const QRegion changed = c.canvas.lastChange();
        c.canvas.render(&c.target, changed.boundingRect().topLeft(), changed);
        benchmark::DoNotOptimize(c.target.constBits());
    }
    c.canvas.OnCanvasRightUp();
}
BENCHMARK(BM_BandMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillorn

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return quillorn::bench::RunWithRatios(argc, argv, {{"BM_BandMove", "BM_FullRepaint", 0.1}});
}
