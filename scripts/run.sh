#!/bin/sh
# Installs what is needed, builds, and starts the main program (zarv), passing on any arguments.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sh scripts/install_deps.sh
sh scripts/build.sh build-run -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
# The support files are looked up below KVII_ROOT_DIR.
KVII_ROOT_DIR="${KVII_ROOT_DIR:-$root}" exec build-run/zarv "$@"
