#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cpp) with clang and the
# sanitizers, and runs each for SECONDS (default 60) from its seed corpus
# in tests/fuzz/corpus/<name>/.  New inputs go to build-fuzz/corpus/<name>,
# findings to build-fuzz/findings/<name>; the seeds are never changed.
#
#   tests/fuzz/run_fuzzers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="${2:-$here/build-fuzz}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF >/dev/null
targets=()
for source in "$here"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    name="${target%_fuzz}"
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings"
    seeds="$here/tests/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    echo "==> $target for ${seconds}s" >&2
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" $seeds; then
        echo "==> $target: finding in $findings" >&2
        status=1
    fi
done
exit "$status"
