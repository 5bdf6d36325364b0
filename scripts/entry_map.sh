#!/bin/sh
# Makes the entry map of the machine data editors from the corpus and writes it beside the corpus:
# tests/machine_data/data/entry_map.txt (which editor writes each entry, and with what meaning, on
# each machine kind) and entry_map_conflicts.txt (the entries two editors write with two
# meanings). Builds the maker in BUILD_DIR (default build) first. Takes some minutes: every editor
# is walked on every corpus file with varied answers.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
ninja -C "$build" md_entry_map
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out="$root/tests/machine_data/data"
(cd "$scratch" && KVII_TMP_DIR="$scratch" LC_ALL=C "$build/tests/md_entry_map" "$scratch/entry_map.txt" \
    "$out/corpus")
cp "$scratch/entry_map.txt" "$out/entry_map.txt"
cp "$scratch/entry_map.txt.conflicts" "$out/entry_map_conflicts.txt"
