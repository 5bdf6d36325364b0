#!/bin/sh
# Runs one test program in a fresh private temporary directory, given to it as KVII_TMP_DIR
# and as the working directory, and removes the directory afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvtest.XXXXXX") || exit 1
KVII_TMP_DIR="$dir"
export KVII_TMP_DIR
: "${LC_ALL:=C}"
export LC_ALL
prog="$1"; shift
case "$prog" in /*) ;; *) prog="$(pwd)/$prog" ;; esac
cd "$dir" || exit 1
"$prog" "$@"
rc=$?
cd / && rm -rf "$dir"
exit $rc
