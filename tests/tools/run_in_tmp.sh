#!/bin/sh
# Runs one test program in a fresh private temporary directory, given to it as KVII_TMP_DIR
# and as the working directory, under LC_ALL=C unless the test sets a locale, and removes the
# directory afterwards.
#
# With KV_TEST_USER set (the tests' ".user" variant), a run started as root drops to that
# unprivileged user with setpriv: root's rights hide permission faults. The directory is then
# owned by that user and is also its HOME and TMPDIR, and the program runs from the staged copy
# of the build that every user may read (tools/stage_tree.sh): the one whose folder is written in
# KV_TEST_STAGE_RECORD (made once by the suite's fixture), else a private one staged from the
# list KV_TEST_STAGE_LIST for this run alone. Started by anyone else, the variant runs as that
# user, as the plain runs do.
# KV_TEST_ENV carries the registration's settings (NAME=VALUE entries separated by '|'), which
# are exported here before anything else reads them.
if [ -n "${KV_TEST_ENV:-}" ]; then
    set -f
    old_ifs=$IFS
    IFS='|'
    for setting in $KV_TEST_ENV; do
        [ -n "$setting" ] && export "$setting"
    done
    IFS=$old_ifs
    set +f
    unset KV_TEST_ENV
fi
prog="$1"; shift
case "$prog" in /*) ;; *) prog="$(pwd)/$prog" ;; esac
: "${LC_ALL:=C}"
export LC_ALL

if [ -z "${KV_TEST_USER:-}" ] || [ "$(id -u)" -ne 0 ]; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kvtest.XXXXXX") || exit 1
    KVII_TMP_DIR="$dir"
    export KVII_TMP_DIR
    cd "$dir" || exit 1
    "$prog" "$@"
    rc=$?
    cd / && rm -rf "$dir"
    exit $rc
fi

here=$(cd "$(dirname "$0")" && pwd)
user=$KV_TEST_USER
uid=$(id -u "$user") && gid=$(id -g "$user") || {
    echo "run_in_tmp: no user $user to run the test as" >&2
    exit 1
}
command -v setpriv >/dev/null || {
    echo "run_in_tmp: setpriv (util-linux) is needed to run the test as $user" >&2
    exit 1
}
stage=""
own_stage=""
if [ -n "${KV_TEST_STAGE_RECORD:-}" ] && [ -f "$KV_TEST_STAGE_RECORD" ]; then
    stage=$(cat "$KV_TEST_STAGE_RECORD")
fi
if [ -z "$stage" ] || [ ! -d "$stage" ]; then
    stage=$(sh "$here/stage_tree.sh" make "${KV_TEST_STAGE_LIST:?the variant needs KV_TEST_STAGE_LIST}") ||
        exit 1
    own_stage=$stage
fi
if [ ! -x "$stage$prog" ]; then
    echo "run_in_tmp: $prog is not in the staged tree $stage (KV_TEST_STAGE_LIST)" >&2
    exit 1
fi
# /tmp, not TMPDIR, which may be private to root; mktemp makes it 0700, then it is the user's.
dir=$(mktemp -d /tmp/kvtest.XXXXXX) || exit 1
chown "$uid:$gid" "$dir" || exit 1
KVII_TMP_DIR="$dir" HOME="$dir" TMPDIR="$dir" USER="$user" LOGNAME="$user" KV_TEST_STAGE="$stage"
export KVII_TMP_DIR HOME TMPDIR USER LOGNAME KV_TEST_STAGE
cd "$dir" || exit 1
setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$stage$prog" "$@"
rc=$?
cd / && rm -rf "$dir"
[ -z "$own_stage" ] || rm -rf "$own_stage"
exit $rc
