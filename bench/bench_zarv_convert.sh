#!/usr/bin/env bash
# Batch conversion of a full machine data file (`zarv -ou=out in`) against the durable copy of
# the same file (`dd if=in of=copy conv=fsync`: a save must reach the disk, a plain cp does not),
# measured in the same run, interleaved: each is repeated REPS times (default 50), the medians are
# printed with their ratio (conversion / durable copy), with the processor and the load.
#
# Usage: bench/bench_zarv_convert.sh [path to zarv (default build/zarv)] [REPS]
# The input comes from bench/gen_full_mdfa.py (every array filled with valid non-default values,
# every record kind, long texts over continuation lines).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
zarv="${1:-$root/build/zarv}"
reps="${2:-50}"
case "$zarv" in /*) ;; *) zarv="$PWD/$zarv" ;; esac
if [[ ! -x "$zarv" ]]; then
    echo "bench_zarv_convert: no zarv at $zarv (build it, or give its path)" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/root"
python3 "$here/gen_full_mdfa.py" > "$work/full.mdfa"

export LC_ALL=C KVII_CHECKING_LEVEL=0 KVII_TMP_DIR="$work"
export KVII_ROOT_DIR="${KVII_ROOT_DIR:-$work/root}"
unset KVII_MDF_DIR KVII_RVX_REV_HISTORY
cd "$work"

# One conversion first: it must work, and it warms the caches.
"$zarv" -ou=out full.mdfa < /dev/null > convert.log
if [[ ! -s out.mdfa ]] || grep -q "INVALID\|ERROR\|NOT FOUND" convert.log; then
    echo "bench_zarv_convert: the conversion failed:" >&2
    cat convert.log >&2
    exit 1
fi

# Clock in nanoseconds without starting a process (bash 5), else date.
if [[ -n "${EPOCHREALTIME:-}" ]]; then
    now_ns() { local t=${EPOCHREALTIME/[.,]/}; echo $((10#$t * 1000)); }
else
    now_ns() { date +%s%N; }
fi

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > convert.ns
: > copy.ns
# Interleaved, so that both see the same load of the machine.
for ((i = 0; i < reps; i++)); do
    t0=$(now_ns)
    "$zarv" -ou=out full.mdfa < /dev/null > /dev/null
    t1=$(now_ns)
    dd if=full.mdfa of=copy.mdfa conv=fsync status=none
    t2=$(now_ns)
    echo $((t1 - t0)) >> convert.ns
    echo $((t2 - t1)) >> copy.ns
done

convert_ns=$(median < convert.ns)
copy_ns=$(median < copy.ns)
cpu=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' || true)
load=$(cut -d' ' -f1-3 /proc/loadavg)
lines_in=$(wc -l < full.mdfa)
lines_out=$(wc -l < out.mdfa)
bytes_in=$(wc -c < full.mdfa)
awk -v cpu="$cpu" -v load="$load" -v c="$convert_ns" -v p="$copy_ns" -v n="$reps" -v li="$lines_in" -v lo="$lines_out" -v b="$bytes_in" 'BEGIN {
    printf "processor: %s; load average: %s\n", cpu, load
    printf "input: %d lines, %d bytes; output: %d lines; %d runs each\n", li, b, lo, n
    printf "zarv -ou conversion, median: %10.3f ms\n", c / 1e6
    printf "dd conv=fsync copy, median:  %10.3f ms\n", p / 1e6
    printf "ratio conversion / copy:     %10.2f\n", c / p
}'
