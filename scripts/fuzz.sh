#!/bin/sh
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) in a separate clang configure, with the
# library instrumented for coverage and AddressSanitizer + UndefinedBehaviorSanitizer on, and
# runs each target from its seeds for a number of inputs, within a time cap. It is optimised at
# -O1 with line tables only: enough for fast runs and located reports, and cheaper to build than
# full debug information.
#
#   sh scripts/fuzz.sh [SECONDS]     # time cap per target, default 60 (or FUZZ_SECONDS)
#
# FUZZ_RUNS is the number of inputs each target runs (default 20000; 0: until the time cap).
# FUZZ_BUILD_DIR names the build folder (default build-fuzz), FUZZ_JOBS the build jobs (4). New
# inputs that a run finds go to a scratch folder, never into the committed seeds. A finding
# (crash, sanitizer report, hang, leak) leaves its input in $FUZZ_BUILD_DIR/fuzz-findings and
# makes the script fail.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
runs=${FUZZ_RUNS:-20000}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${FUZZ_JOBS:-4}

cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_SANITIZE=ON -DKV_FUZZ_INSTRUMENT=ON -DKV_BUILD_FUZZ=ON \
    -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "$jobs" fuzz_targets

findings="$build/fuzz-findings"
mkdir -p "$findings"
# The targets' folders live in memory where possible: targets that save files sync them to the
# disk, which costs next to nothing on a memory file system.
scratch=$(mktemp -d /dev/shm/kvfuzz.XXXXXX 2>/dev/null || mktemp -d "${TMPDIR:-/tmp}/kvfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

status=0
for source in "$top"/tests/fuzz/fuzz_*.cpp; do
    [ -f "$source" ] || continue
    name=$(basename "$source" .cpp)
    seeds="$top/tests/fuzz/corpus/$name"
    dict="$top/tests/fuzz/$name.dict"
    corpus="$scratch/corpus/$name"
    work="$scratch/work/$name"
    mkdir -p "$corpus" "$work"
    set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-"
    [ "$runs" -gt 0 ] && set -- "$@" -runs="$runs"
    [ -f "$dict" ] && set -- "$@" -dict="$dict"
    set -- "$@" "$corpus"
    [ -d "$seeds" ] && set -- "$@" "$seeds"
    echo "== fuzz $name: $runs inputs, at most ${seconds}s"
    # Each target runs in an empty folder of its own, with no standard input.
    if (cd "$work" && KVII_TMP_DIR="$work" TMPDIR="$work" LC_ALL=C \
            "$build/tests/fuzz/$name" "$@" </dev/null >"$scratch/$name.log" 2>&1); then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$scratch/$name.log" || true
    else
        status=1
        echo "!! $name found a problem; its input is kept in $findings" >&2
        tail -n 60 "$scratch/$name.log" >&2
    fi
done
exit $status
