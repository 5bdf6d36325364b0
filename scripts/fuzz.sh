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
# FUZZ_BUILD_DIR names the build folder (default build-fuzz), FUZZ_JOBS the build jobs (4),
# FUZZ_PARALLEL the number of targets run at once (default: the number of processors). New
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

# A target runs on one processor: several run at once (scripts/fuzz_target.sh), each with its own
# folders and log; the reports are printed in the targets' order at the end.
parallel=${FUZZ_PARALLEL:-$(nproc)}
names=""
for source in "$top"/tests/fuzz/fuzz_*.cpp; do
    [ -f "$source" ] || continue
    names="$names $(basename "$source" .cpp)"
done
echo "== fuzz:$names: $runs inputs each, at most ${seconds}s, $parallel at once"
FUZZ_TOP=$top FUZZ_BUILD=$build FUZZ_SCRATCH=$scratch FUZZ_FINDINGS=$findings \
    FUZZ_SECONDS=$seconds FUZZ_RUNS=$runs
export FUZZ_TOP FUZZ_BUILD FUZZ_SCRATCH FUZZ_FINDINGS FUZZ_SECONDS FUZZ_RUNS
# shellcheck disable=SC2086
printf '%s\n' $names | xargs -P "$parallel" -n 1 sh "$top/scripts/fuzz_target.sh" || true

status=0
for name in $names; do
    echo "== fuzz $name"
    if [ -f "$scratch/$name.failed" ] || [ ! -f "$scratch/$name.log" ]; then
        status=1
        echo "!! $name found a problem; its input is kept in $findings" >&2
        [ -f "$scratch/$name.log" ] && tail -n 60 "$scratch/$name.log" >&2
    else
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$scratch/$name.log" || true
    fi
done
exit $status
