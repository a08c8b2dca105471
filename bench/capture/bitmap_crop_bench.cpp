// Crop of a whole 3840 x 2160 x 32 snapshot against a copy of the same bytes into a freshly
// allocated buffer: the crop returns a new buffer too, so the baseline pays for one as well. Both
// run under each heap regime of heap_regime.h, so that both get their memory by the same rule.

#include <cstdint>
#include <cstring>
#include <utility>

#include "capture/bitmap_crop.h"
#include "heap_regime.h"
#include "ratio_report.h"

namespace {

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

const quillorn::ByteBuffer& Snapshot() {
    static const quillorn::ByteBuffer bmp = [] {
        const std::size_t stride = std::size_t{kWidth} * 4;
        quillorn::ByteBuffer b(54 + stride * kHeight);
        const auto put = [&b](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
        b[0] = 'B';
        b[1] = 'M';
        put(2, static_cast<std::uint32_t>(b.size()));
        put(10, 54);
        put(14, 40);
        put(18, kWidth);
        put(22, kHeight);
        b[26] = 1;
        b[28] = 32;
        for (std::size_t i = 54; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>(i * 31);
        }
        return b;
    }();
    return bmp;
}

void BeginRun(benchmark::State& state) {
    const auto regime = static_cast<quillorn::bench::HeapRegime>(state.range(0));
    quillorn::bench::SetHeapRegime(regime);
    state.SetLabel(quillorn::bench::HeapRegimeName(regime));
}

void BM_MemcpySnapshot(benchmark::State& state) {
    BeginRun(state);
    const auto& source = Snapshot();
    for (auto _ : state) {
        quillorn::ByteBuffer copy(source.begin(), source.end());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BM_CropBitmap(benchmark::State& state) {
    BeginRun(state);
    const auto& source = Snapshot();
    for (auto _ : state) {
        quillorn::ByteBuffer crop = quillorn::CropBitmap(source, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(crop.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

}  // namespace

int main(int argc, char** argv) {
    using Bench = void (*)(benchmark::State&);
    const std::pair<const char*, Bench> benches[] = {{"BM_MemcpySnapshot", BM_MemcpySnapshot},
                                                     {"BM_CropBitmap", BM_CropBitmap}};
    for (const auto& [name, fn] : benches) {
        benchmark::RegisterBenchmark(name, fn)
            ->DenseRange(0, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    std::printf("argument /0: %s, /1: %s\n",
                quillorn::bench::HeapRegimeName(quillorn::bench::HeapRegime::Fresh),
                quillorn::bench::HeapRegimeName(quillorn::bench::HeapRegime::Warm));
    return quillorn::bench::RunWithRatios(argc, argv,
                                          {{"BM_CropBitmap/0", "BM_MemcpySnapshot/0", 1.3},
                                           {"BM_CropBitmap/1", "BM_MemcpySnapshot/1", 1.3}});
}
