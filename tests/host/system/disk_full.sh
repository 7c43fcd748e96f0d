#!/usr/bin/env bash
# `wexpost run` on a full disk: a request that cannot be answered whole is
# not answered at all and not marked; the run stops cleanly (exit 1, the
# reason on standard error); once there is room, a later run answers every
# request, once.
#
#   injected  the test hook WEXPOST_FAULT_ENOSPC=N (src/host/fault_hook.h)
#             fails the N-th write of the run and every later one, for every
#             N the run reaches; for every fourth N one more run on the still
#             full disk; then a run with room
#   tmpfs     the area on a small tmpfs, then the tmpfs made larger; needs
#             root and a system that lets it mount (skipped otherwise)
#   filesize  a file-size limit (ulimit -f) that the largest replies exceed:
#             the run must see EFBIG, not die of SIGXFSZ, leave those
#             requests for later and answer the others
#
# After the full runs: each request answered whole and marked, or not at all
# and unmarked. After the run with room: the area as a run that never met a
# full disk leaves it, the parts decode, nothing left over, and one more run
# hands nothing over.
#
# Usage: disk_full.sh WEXPOST DEMO_DIR injected|tmpfs|filesize   (exit 77: skipped)
set -uo pipefail
here=$(dirname "$0")
. "$here/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
mode=$3
if ! command -v uudecode >/dev/null; then
    echo "SKIP: uudecode is not installed (Debian package sharutils)"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-full.XXXXXX")
mounted=""
cleanup() {
    [ -z "$mounted" ] || umount "$mounted"
    [ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
. "$here/fault_system.sh" || exit 1
make_fault_system
config=$work/sys/run.conf
fault_config "$config"
fresh_area
run_wexpost "$config" WEXPOST_FAULT_ENOSPC=1000000000 ||
    { fail "the reference run failed: $(cat "$work/err")"; exit 1; }
writes=$(sed -n 's/^wexpost: writes passed: //p' "$work/err")
area_summary "$work/reference"

# The checks after the disk has room again.
check_with_room() {  # check_with_room DESCRIPTION
    run_wexpost "$config" || { fail "$1: the run with room failed: $(cat "$work/err")"; return; }
    area_summary "$work/after"
    if ! cmp -s "$work/after" "$work/reference"; then
        fail "$1: the area differs from a run that had room:"
        diff "$work/reference" "$work/after" | sed 's/^/    /'
        return
    fi
    check_decodes "$1"
    check_leftovers "$1"
    run_wexpost "$config" || fail "$1: the run after failed"
    expect_in "$work/out" " 0 handed over, 0 requests" "$1: nothing handed over again"
}

# A run on a full disk: stopped with the reason, each request all or nothing.
check_full_run() {  # check_full_run DESCRIPTION STATUS
    if [ "$2" -ne 1 ]; then
        fail "$1: exit status $2, expected 1"
    else
        expect_in "$work/err" "No space left on device" "$1: the reason"
    fi
    area_summary "$work/full"
    check_all_or_nothing "$1"
}

case $mode in
injected)
    echo "the run writes $writes times into the area"
    for n in $(seq 1 "$writes"); do
        fresh_area
        run_wexpost "$config" WEXPOST_FAULT_ENOSPC="$n"
        check_full_run "write $n fails" $?
        if [ $((n % 4)) -eq 1 ]; then
            run_wexpost "$config" WEXPOST_FAULT_ENOSPC=1
            check_full_run "write $n failed, then the disk still full" $?
        fi
        check_with_room "write $n failed"
    done
    ;;
tmpfs)
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: mounting a tmpfs needs root"
        exit 77
    fi
    mkdir "$work/small"
    if ! mount -t tmpfs -o size=112k tmpfs "$work/small" 2>"$work/mount.err"; then
        echo "SKIP: cannot mount a tmpfs here: $(cat "$work/mount.err")"
        exit 77
    fi
    mounted=$work/small
    # The area on the small file system, where it is expected.
    rm -rf "$work/sys/netmail"
    cp -a "$work/template/." "$work/small/"
    ln -s "$work/small" "$work/sys/netmail"
    run_wexpost "$config"
    check_full_run "a tmpfs of 112k" $?
    echo "on 112k: $(grep '^wexpost: ' "$work/out")"
    run_wexpost "$config"
    check_full_run "a tmpfs of 112k, again" $?
    mount -o remount,size=4m "$work/small" || fail "cannot make the tmpfs larger"
    check_with_room "the tmpfs made larger"
    ;;
filesize)
    fresh_area
    # 8 KiB: joe's parts of 10k exceed it, the other replies do not.
    (
        ulimit -f 8
        "$wexpost" -c "$config" run -v >"$work/out" 2>"$work/err"
    )
    status=$?
    [ "$status" -eq 0 ] || fail "a run under ulimit -f: exit status $status, expected 0 ($(cat "$work/err"))"
    expect_in "$work/err" "File too large" "the reason"
    expect_in "$work/out" "1 request left for a later run" "only joe's request is left"
    area_summary "$work/limited"
    check_all_or_nothing "under ulimit -f"
    check_with_room "the limit lifted"
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
