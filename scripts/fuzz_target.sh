#!/bin/sh
# Runs one libFuzzer target for scripts/fuzz.sh, which sets the environment it reads:
#   sh scripts/fuzz_target.sh NAME
# FUZZ_TOP (the source tree), FUZZ_BUILD (the build folder), FUZZ_SCRATCH (a private folder for
# the run's corpus, working folder and log), FUZZ_FINDINGS, FUZZ_SECONDS and FUZZ_RUNS. The log
# is left in $FUZZ_SCRATCH/NAME.log; a finding leaves its input in $FUZZ_FINDINGS, writes
# $FUZZ_SCRATCH/NAME.failed and makes the exit status 1.
set -eu
name=$1
seeds="$FUZZ_TOP/tests/fuzz/corpus/$name"
dict="$FUZZ_TOP/tests/fuzz/$name.dict"
corpus="$FUZZ_SCRATCH/corpus/$name"
work="$FUZZ_SCRATCH/work/$name"
mkdir -p "$corpus" "$work"
set -- -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$FUZZ_FINDINGS/$name-"
[ "$FUZZ_RUNS" -gt 0 ] && set -- "$@" -runs="$FUZZ_RUNS"
[ -f "$dict" ] && set -- "$@" -dict="$dict"
set -- "$@" "$corpus"
[ -d "$seeds" ] && set -- "$@" "$seeds"
# Each target runs in an empty folder of its own, with no standard input.
if (cd "$work" && KVII_TMP_DIR="$work" TMPDIR="$work" LC_ALL=C \
        "$FUZZ_BUILD/tests/fuzz/$name" "$@" </dev/null >"$FUZZ_SCRATCH/$name.log" 2>&1); then
    exit 0
fi
: >"$FUZZ_SCRATCH/$name.failed"
exit 1
