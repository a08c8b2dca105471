// Base64 and URL encoding of a full 4K 32-bit screen capture, against memcpy and OpenSSL.
//
// The baseline is a copy of the same bytes into a freshly allocated string, made anew in every
// iteration, because the encoders too must return new strings. Each benchmark runs under both heap
// regimes of heap_regime.h, so that baseline and encoder always get their memory by the same rule:
// with fresh pages the page faults of the 33 MB copy and of the 44 MB text are both paid, with a
// warm heap neither is. The OpenSSL encoder is given a fresh buffer in the same way.

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "codec/base64.h"
#include "codec/detail/base64_kernels.h"
#include "codec/detail/url_encode_kernels.h"
#include "codec/url_encode.h"
#include "heap_regime.h"
#include "ratio_report.h"

namespace {

using quillorn::bench::HeapRegime;

// A bottom-up BMP of 3840 x 2160 at 32 bits per pixel: 54 header bytes and 4 bytes per pixel.
constexpr std::size_t kScreenBytes = 54 + std::size_t{3840} * 2160 * 4;

const std::vector<std::uint8_t>& ScreenBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kScreenBytes);
        std::mt19937_64 rng(42);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }();
    return bytes;
}

const std::string& ScreenBase64() {
    static const std::string text = quillorn::Base64Encode(ScreenBytes());
    return text;
}

std::span<const std::uint8_t> ScreenBase64Bytes() {
    return {reinterpret_cast<const std::uint8_t*>(ScreenBase64().data()), ScreenBase64().size()};
}

void BeginRun(benchmark::State& state, const char* kernel = nullptr) {
    const auto regime = static_cast<HeapRegime>(state.range(0));
    quillorn::bench::SetHeapRegime(regime);
    std::string label = quillorn::bench::HeapRegimeName(regime);
    if (kernel != nullptr) {
        label += std::string(", ") + kernel;
    }
    state.SetLabel(label);
}

void CopyToFreshString(benchmark::State& state, std::span<const std::uint8_t> bytes) {
    BeginRun(state);
    for (auto _ : state) {
        std::string copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <typename Encoder>
void Encode(benchmark::State& state, std::span<const std::uint8_t> bytes, Encoder encode) {
    for (auto _ : state) {
        std::string text = encode(bytes);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MemcpyScreen(benchmark::State& state) {
    CopyToFreshString(state, ScreenBytes());
}

void BM_Base64Encode(benchmark::State& state) {
    BeginRun(state);
    Encode(state, ScreenBytes(), [](auto bytes) { return quillorn::Base64Encode(bytes); });
}

void BM_OpenSslEncodeBlock(benchmark::State& state) {
    BeginRun(state);
    const auto& in = ScreenBytes();
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> out(new unsigned char[(in.size() + 2) / 3 * 4 + 1]);
        benchmark::DoNotOptimize(
            EVP_EncodeBlock(out.get(), in.data(), static_cast<int>(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Each kernel on its own, for information: what the dispatch gains on this CPU.
void BM_Base64Kernel(benchmark::State& state) {
    const auto& kernel =
        quillorn::base64_detail::AvailableBase64Kernels()[static_cast<std::size_t>(state.range(1))];
    BeginRun(state, kernel.name);
    Encode(state, ScreenBytes(), [&kernel](auto bytes) {
        return quillorn::base64_detail::Base64EncodeWith(kernel, bytes);
    });
}

void BM_MemcpyBase64Text(benchmark::State& state) {
    CopyToFreshString(state, ScreenBase64Bytes());
}

void BM_UrlEncode(benchmark::State& state) {
    BeginRun(state);
    Encode(state, ScreenBase64Bytes(), [](auto bytes) { return quillorn::UrlEncode(bytes); });
}

void BM_UrlEncodeKernel(benchmark::State& state) {
    const auto& kernel =
        quillorn::url_encode_detail::AvailableUrlEncodeKernels()[static_cast<std::size_t>(
            state.range(1))];
    BeginRun(state, kernel.name);
    Encode(state, ScreenBase64Bytes(), [&kernel](auto bytes) {
        return quillorn::url_encode_detail::UrlEncodeWith(kernel, bytes, false);
    });
}

void Register() {
    const auto setup = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
        return b;
    };
    const auto regimes = [&](const char* name, void (*fn)(benchmark::State&)) {
        setup(benchmark::RegisterBenchmark(name, fn))->DenseRange(0, 1);
    };
    const auto kernels = [&](const char* name, void (*fn)(benchmark::State&), std::size_t count) {
        setup(benchmark::RegisterBenchmark(name, fn))
            ->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, static_cast<int>(count) - 1, 1)});
    };
    regimes("BM_MemcpyScreen", BM_MemcpyScreen);
    regimes("BM_Base64Encode", BM_Base64Encode);
    regimes("BM_OpenSslEncodeBlock", BM_OpenSslEncodeBlock);
    kernels("BM_Base64Kernel", BM_Base64Kernel,
            quillorn::base64_detail::AvailableBase64Kernels().size());
    regimes("BM_MemcpyBase64Text", BM_MemcpyBase64Text);
    regimes("BM_UrlEncode", BM_UrlEncode);
    kernels("BM_UrlEncodeKernel", BM_UrlEncodeKernel,
            quillorn::url_encode_detail::AvailableUrlEncodeKernels().size());
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    std::vector<quillorn::bench::RatioBudget> budgets;
    for (const char* regime : {"/0", "/1"}) {
        const auto name = [regime](const char* bench) { return std::string(bench) + regime; };
        budgets.push_back({name("BM_Base64Encode"), name("BM_MemcpyScreen"), 2.0});
        budgets.push_back({name("BM_Base64Encode"), name("BM_OpenSslEncodeBlock"), 1.0, true});
        budgets.push_back({name("BM_UrlEncode"), name("BM_MemcpyBase64Text"), 3.0});
    }
    std::printf("argument /0: %s, /1: %s\n", quillorn::bench::HeapRegimeName(HeapRegime::Fresh),
                quillorn::bench::HeapRegimeName(HeapRegime::Warm));
    return quillorn::bench::RunWithRatios(argc, argv, budgets);
}
