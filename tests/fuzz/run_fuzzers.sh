#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp) with clang and the
# sanitizers, and runs each for SECONDS (default 60) from its seed corpus in
# tests/fuzz/corpus/<name>/.  New inputs go to BUILD_DIR/corpus/<name>,
# findings to BUILD_DIR/findings/<name>; the seeds are never changed.
# Targets run side by side, FUZZ_JOBS at a time (default: the processors).
# Any finding (a crash, a sanitizer report, a broken invariant, a hang or a
# leak) fails the run.  The executions and coverage of each target are
# printed at the end.
#
#   tests/fuzz/run_fuzzers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${2:-$here/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF >/dev/null
targets=()
for source in "$here"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${targets[@]}"

logs="$build/logs"
mkdir -p "$logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {  # TARGET
    local target="$1" name="${1%_fuzz}"
    local corpus="$build/corpus/$name" findings="$build/findings/$name" seeds="$here/tests/fuzz/corpus/$name"
    mkdir -p "$corpus" "$findings"
    [ -d "$seeds" ] || seeds=""
    rm -f "$logs/$name.status"
    local code=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" $seeds >"$logs/$name.log" 2>&1 || code=$?
    echo "$code" >"$logs/$name.status"
}

echo "==> ${#targets[@]} fuzz targets, ${seconds}s each, $jobs at a time" >&2
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$target" &
    running=$((running + 1))
done

wait
status=0
printf '%-14s %12s %8s %8s  %s\n' target executions cov ft result
for target in "${targets[@]}"; do
    name="${target%_fuzz}"
    log="$logs/$name.log"
    result=clean
    if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then result="FINDING in $build/findings/$name"; status=1; fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    printf '%-14s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
    if [ "$result" != clean ]; then
        echo "---- $log (end) ----" >&2
        tail -40 "$log" >&2
    fi
done
exit "$status"
