#!/bin/sh
# Makes the entry map of the machine data editors from the corpus, on demand (it is not kept in
# the tree): which editor writes each entry, and with what meaning, on each machine kind
# (entry_map.txt), and the entries two editors write with two meanings (entry_map_conflicts.txt).
#
# Usage: scripts/entry_map.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  the build tree in which the maker md_entry_map is built first (default: build)
#   OUT_DIR    where the two files are written (default: BUILD_DIR/entry_map)
# Takes some minutes: every editor is walked on every corpus file with varied answers.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$build/entry_map}
ninja -C "$build" md_entry_map
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && KVII_TMP_DIR="$scratch" LC_ALL=C "$build/tests/md_entry_map" "$scratch/entry_map.txt" \
    "$root/tests/machine_data/data/corpus")
cp "$scratch/entry_map.txt" "$out/entry_map.txt"
cp "$scratch/entry_map.txt.conflicts" "$out/entry_map_conflicts.txt"
echo "entry map written to $out/entry_map.txt and $out/entry_map_conflicts.txt"
