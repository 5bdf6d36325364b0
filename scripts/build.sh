#!/bin/sh
# Configures and builds one variant: scripts/build.sh DIR [cmake options...]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$1"; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
ninja -C "$dir"
