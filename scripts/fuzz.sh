#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for SECONDS (default 45),
# as many at once as there are processors. Fails when any target finds a crash, a leak, a time-out
# or runaway memory; the input that did it is kept in build/fuzz/artifacts/<target>/.
# SECONDS 0 only replays the checked-in seeds of fuzz/corpus/, a quick check that they still pass.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-45}
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    # The libraries get coverage instrumentation and the sanitizers; the fuzz targets add the
    # libFuzzer driver. Tests and benchmarks are left out of this build (the fuzz preset).
    cmake --preset fuzz -B "$build" >/dev/null
fi
cmake --build "$build" --target fuzzers

# Per-target input size limits: a BMP seed needs room for the 8-bit colour table, a JSON reply
# for deep nesting; the rest are header lines and short texts.
declare -A max_len=([crop_bitmap_fuzz]=8192 [json_document_fuzz]=16384)

mapfile -t targets < <(find "$build/fuzz" -type f -name '*_fuzz' -perm -u+x -printf '%f\n' | sort)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
    local target=$1
    local binary seeds corpus artifacts log
    binary=$(find "$build/fuzz" -type f -name "$target" | head -n1)
    seeds=fuzz/corpus/$target
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    log=$build/logs/$target.log
    mkdir -p "$seeds" "$corpus" "$artifacts" "$(dirname "$log")"
    local args=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -print_final_stats=1
                "-max_len=${max_len[$target]:-4096}" "-artifact_prefix=$artifacts/")
    if [[ "$seconds" -eq 0 ]]; then
        "$binary" "${args[@]}" -runs=0 "$seeds" >"$log" 2>&1
    else
        # New inputs go to the build's corpus; the checked-in seeds are read, never written.
        "$binary" "${args[@]}" -max_total_time="$seconds" "$corpus" "$seeds" >"$log" 2>&1
    fi
}

declare -A pid_of=()
failed=()
started=$(date +%s)
wait_for_one() {
    local done_pid status=0 target
    wait -n -p done_pid "${pid_of[@]}" || status=$?
    for target in "${!pid_of[@]}"; do
        if [[ "${pid_of[$target]}" == "$done_pid" ]]; then
            unset "pid_of[$target]"
            if [[ $status -ne 0 ]]; then
                failed+=("$target")
                echo "FAIL $target (exit $status), log: $build/logs/$target.log"
            else
                echo "ok   $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' \
                    "$build/logs/$target.log" | awk '{print $2}') runs"
            fi
        fi
    done
}
for target in "${targets[@]}"; do
    while [[ ${#pid_of[@]} -ge $jobs ]]; do
        wait_for_one
    done
    run_one "$target" &
    pid_of[$target]=$!
done
while [[ ${#pid_of[@]} -gt 0 ]]; do
    wait_for_one
done
echo "fuzzing took $(($(date +%s) - started)) s for ${#targets[@]} targets"

if [[ ${#failed[@]} -gt 0 ]]; then
    for target in "${failed[@]}"; do
        echo "--- $target"
        grep -E 'ERROR|SUMMARY|Test unit written' "$build/logs/$target.log" || tail -n 20 "$build/logs/$target.log"
    done
    exit 1
fi
