#!/bin/sh
# Installs what is needed, builds, and runs every test: a release build with the whole suite,
# then an AddressSanitizer + UndefinedBehaviorSanitizer build with the whole suite, then the
# fuzz targets briefly, and a link-time-optimised build of the deliverables that fails on any
# function or object declared with different types in two files.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sh scripts/install_deps.sh
jobs=$(nproc)
# Test processes are short and spend part of their time starting and in the kernel: twice as many
# as there are processors keep them all busy.
test_jobs=$((jobs * 2))
export LC_ALL=C

echo "== release build"
sh scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON
ctest --test-dir build -j"$test_jobs" --output-on-failure --timeout 600

echo "== sanitizer build"
# Line tables are all that the sanitizers' reports need, and much cheaper to make and link than
# full debugging information.
sh scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$test_jobs" --output-on-failure --timeout 900

if [ -f scripts/fuzz.sh ]; then
    echo "== fuzz targets"
    FUZZ_RUNS=${FUZZ_RUNS:-10000} sh scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
fi

echo "== declarations across files (link-time type check)"
# The link compares the declarations of every file at any optimisation level: unoptimised, the
# check costs a fraction of an optimised build.
lto="-flto=auto -Werror=lto-type-mismatch -Werror=odr"
sh scripts/build.sh build-lto -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O0 \
    -DCMAKE_CXX_FLAGS_RELEASE=-O0 -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF \
    -DKV_BUILD_FUZZ=OFF -DCMAKE_C_FLAGS="$lto" -DCMAKE_CXX_FLAGS="$lto" \
    -DCMAKE_SHARED_LINKER_FLAGS="$lto" -DCMAKE_EXE_LINKER_FLAGS="$lto"
