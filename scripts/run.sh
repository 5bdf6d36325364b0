#!/bin/sh
# Installs what is needed, builds, and starts the main program (zarv), passing on any arguments.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sh scripts/install_deps.sh
sh scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
if [ -x build/zarv ]; then
    # zarv's console text is ASCII; the support files are looked up below KVII_ROOT_DIR.
    LC_ALL=C KVII_ROOT_DIR="${KVII_ROOT_DIR:-$root}" exec build/zarv "$@"
fi
# Until the console program is built: start the libraries as a program would, and show the log.
sh scripts/build.sh build -DKV_BUILD_TESTS=ON
exec ctest --test-dir build -R 'Sys\.' --output-on-failure
