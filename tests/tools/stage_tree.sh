#!/bin/sh
# Stages the files that tests run as an unprivileged user need (their programs, zarv and the
# project's shared libraries, the tests' data folders) in a scratch tree that every user may
# read. The tree mirrors the files' absolute paths below its own folder, so that a test finds a
# file the build named /x/y at $KV_TEST_STAGE/x/y (kvtest::staged): the build tree itself may lie
# where such a user cannot enter (a clone under /root).
#
#   stage_tree.sh make LIST [RECORD]   copies the paths listed in LIST (one a line) and prints the
#                                      tree's folder, or writes it to RECORD
#   stage_tree.sh remove RECORD        removes the tree named in RECORD, and RECORD
#
# Only root needs a staged tree: run by anyone else, "make" records nothing and the tests run as
# that user from the build tree.
set -eu
mode=${1:-}
case "$mode" in
make)
    list=$2
    record=${3:-}
    if [ -n "$record" ]; then
        rm -f "$record"
        if [ "$(id -u)" -ne 0 ]; then
            echo "stage_tree: not root, the tests run as $(id -un) from the build tree"
            exit 0
        fi
    fi
    # /tmp, not TMPDIR: the tree is shared with another user, and TMPDIR may be private.
    stage=$(mktemp -d /tmp/kvstage.XXXXXX)
    trap 'rm -rf "$stage"' EXIT
    while IFS= read -r path; do
        [ -n "$path" ] || continue
        if [ ! -e "$path" ]; then
            echo "stage_tree: $path is missing: build the tests first" >&2
            exit 1
        fi
        mkdir -p "$stage$(dirname "$path")"
        cp -RL "$path" "$stage$path"
    done <"$list"
    chmod -R a+rX "$stage"
    trap - EXIT
    if [ -n "$record" ]; then
        printf '%s\n' "$stage" >"$record.new"
        mv "$record.new" "$record"
        echo "stage_tree: staged in $stage"
    else
        printf '%s\n' "$stage"
    fi
    ;;
remove)
    record=$2
    if [ -f "$record" ]; then
        stage=$(cat "$record")
        case "$stage" in
        /tmp/kvstage.*) rm -rf "$stage" ;;
        esac
        rm -f "$record"
    fi
    ;;
*)
    echo "usage: stage_tree.sh make LIST [RECORD] | remove RECORD" >&2
    exit 2
    ;;
esac
