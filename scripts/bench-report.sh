#!/usr/bin/env bash
# Builds the release benchmarks, runs every one of them once and prints one table: each
# performance budget of the design with the figure measured in this run, the budget and whether
# it holds. Ratios are always between benchmarks of the same run. Exits with status 1 when a
# budget does not hold or could not be measured.
#
#   scripts/bench-report.sh              build in the release preset's folder (build/release)
#   BENCH_BUILD_DIR=<dir> scripts/...    build in <dir> instead
#   BENCH_RESULTS_DIR=<dir> scripts/...  keep the JSON results and logs in <dir>
#
# Needs Xvfb (the capture and start-up benchmarks start servers of their own), the Wayland lane's
# compositor stack (scripts/wayland-session.sh) and the tesseract command. Takes about five minutes, most of it the recognition accuracy set.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ -n "${BENCH_BUILD_DIR:-}" ]]; then
    build=$BENCH_BUILD_DIR
    cmake --preset release -B "$build" >/dev/null
    cmake --build "$build" --target bench
else
    build=build/release
    cmake --preset release >/dev/null
    cmake --build --preset release --target bench
fi

if [[ -n "${BENCH_RESULTS_DIR:-}" ]]; then
    results=$BENCH_RESULTS_DIR
    mkdir -p "$results"
else
    results=$(mktemp -d)
    trap 'rm -rf "$results"' EXIT
fi

# run <result name> <program> [arguments]: JSON into <name>.json, the console into <name>.log.
# A benchmark's own exit status says whether its budgets held; the table below says it for all.
run() {
    local name=$1
    shift
    echo "running $name" >&2
    if ! "$@" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
        >"$results/$name.log" 2>&1; then
        echo "  $name reported a budget not held or failed; see its log" >&2
    fi
}

bench=$build/bench
run bitmap_crop_bench "$bench/capture/bitmap_crop_bench"
# The per-kernel runs are information about the CPU, not budgets.
run codec_bench "$bench/codec/codec_bench" --benchmark_filter=-Kernel
run band_repaint_bench "$bench/capture/band_repaint_bench"
for size in 1920x1080 3840x2160; do
    run "capture_latency_bench_$size" "$bench/capture/capture_latency_bench" --capture-size="$size"
done
# Through the desktop portal on headless sway, as the portal's own user, who may not write the
# results folder: the JSON comes on standard output.
echo "running wayland_capture_latency_bench" >&2
if ! scripts/wayland-session.sh --as-stack-user -- \
    "$bench/capture/wayland_capture_latency_bench" --benchmark_format=json \
    >"$results/wayland_capture_latency_bench.json" 2>"$results/wayland_capture_latency_bench.log"; then
    echo "  wayland_capture_latency_bench reported a budget not held or failed; see its log" >&2
fi
run startup_bench "$bench/app/startup_bench"
for size in 1920x1080 3840x2160; do
    run "desktop_capture_bench_$size" "$bench/app/desktop_capture_bench" --capture-size="$size"
done
run quillorn_json_bench "$bench/json/quillorn_json_bench"
# The engines against the command on two processors, the machine the figures are for; the log
# holds the error rates, times and peak memory of each.
run local_recognition_bench taskset -c 0,1 "$bench/ocrlocal/local_recognition_bench" \
    --benchmark_filter='^BM_LocalWarm/|^BM_TesseractWarm/|^BM_TesseractCommand'

"$bench/report/bench_report" "$results"
