#!/usr/bin/env bash
# FIFOs (and a device) where the robot expects files: no run may hang on one,
# none is read, and each is treated as a damaged or missing file. Every run
# goes under `timeout`: a hang fails the test instead of stalling it.
#
#   a FIFO as N.msg, as 1.msg, as the record of handled messages, as the
#   configuration file, as the tosser's busy file; a FIFO as the permission
#   file, the help file and the file index, which the plug-in reads; a served
#   file swapped between a regular file and a FIFO while gets of it run.
#
# Usage: fifo.sh WEXPOST DEMO_DIR
set -uo pipefail
here=$(dirname "$0")
. "$here/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-fifo.XXXXXX")
swapper=""
cleanup() {
    [ -z "$swapper" ] || kill "$swapper" 2>/dev/null
    [ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
. "$here/fault_system.sh" || exit 1
make_fault_system
config=$work/sys/run.conf
fault_config "$config"
sys=$work/sys

# Runs wexpost with a time limit; its exit status (124: it hung).
bounded() {  # bounded COMMAND...
    timeout 20 "$wexpost" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -ne 124 ] || fail "wexpost $*: hung"
    return "$status"
}

expect_run() {  # expect_run STATUS DESCRIPTION [CONFIG]
    bounded -c "${3:-$config}" run -v
    local status=$?
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 ($(cat "$work/err"))"
}

# --- in the area: a FIFO as a message, as 1.msg; a device as a message
fresh_area
mkfifo "$sys/netmail/40.msg" "$sys/netmail/1.msg"
ln -s /dev/zero "$sys/netmail/41.msg"
expect_run 0 "FIFOs and a device in the area"
expect_in "$sys/wexpost.log" "40.msg skipped: not a regular file" "the FIFO is logged as damaged"
expect_in "$sys/wexpost.log" "41.msg skipped: not a regular file but a symbolic link" "the link to a device is logged as damaged"
expect_in "$work/out" "5 requests, 5 answered" "the requests around them are answered"
[ -p "$sys/netmail/40.msg" ] || fail "the FIFO 40.msg was removed"
bounded -c "$sys/post.conf" list
expect_in "$work/out" "40 damaged: not a regular file" "list shows the FIFO as damaged"

# --- the record of handled messages: the run stops rather than answer everything again
fresh_area
mkfifo "$sys/netmail/wexpost.handled"
expect_run 1 "a FIFO as the record"
expect_in "$work/err" "wexpost.handled: not a regular file" "the reason"

# --- the configuration file
mkfifo "$work/fifo.conf"
bounded -c "$work/fifo.conf" run
[ $? -eq 1 ] || fail "a FIFO as the configuration: not exit status 1"
expect_in "$work/err" "cannot read the configuration $work/fifo.conf: not a regular file" "the reason"

# --- the tosser's busy file: it exists, so the tosser is at work
fresh_area
mkfifo "$sys/crashmail.prefs.busy"
expect_run 75 "a FIFO as the busy file"
[ -p "$sys/crashmail.prefs.busy" ] || fail "the tosser's busy file was touched"
rm "$sys/crashmail.prefs.busy"

# --- the permission file: run refuses to start rather than admit everyone
fresh_area
mv "$sys/fido/wexpost/wexpost.prm" "$sys/fido/wexpost/wexpost.prm.saved"
mkfifo "$sys/fido/wexpost/wexpost.prm"
expect_run 1 "a FIFO as the permission file"
expect_in "$work/err" "cannot be read: without it everyone would be admitted" "the reason"
rm "$sys/fido/wexpost/wexpost.prm"
mv "$sys/fido/wexpost/wexpost.prm.saved" "$sys/fido/wexpost/wexpost.prm"

# --- the plug-in's other files: the help file, the file index
for file in wexpost/wexpost.hlp filebase/files.idx; do
    fresh_area
    mv "$sys/fido/$file" "$sys/fido/$file.saved"
    mkfifo "$sys/fido/$file"
    expect_run 0 "a FIFO as $file"
    expect_in "$work/out" "5 requests, 5 answered" "a FIFO as $file: every request answered"
    rm "$sys/fido/$file"
    mv "$sys/fido/$file.saved" "$sys/fido/$file"
done

# --- a served file that turns into a FIFO and back while it is requested
fresh_area
rm "$sys/netmail/"*.msg
for i in $(seq 1 30); do
    printf 'get \\pub\\demo.bin\n---\n' |
        "$wexpost" -c "$sys/post.conf" post --from UUCP --from-address 2:240/99 \
            --subject "swap $i" --reply-addr "user$i@example.com" --reply-to "2:240/99 UUCP" \
            >/dev/null || fail "post $i"
done
cp "$sys/fido/pub/demo.bin" "$work/demo.bin"
(
    while :; do
        cp "$work/demo.bin" "$sys/fido/pub/.regular" && mv -f "$sys/fido/pub/.regular" "$sys/fido/pub/demo.bin"
        mkfifo "$sys/fido/pub/.fifo" && mv -f "$sys/fido/pub/.fifo" "$sys/fido/pub/demo.bin"
    done
) 2>/dev/null &
swapper=$!
expect_run 0 "a served file swapped with a FIFO"
kill "$swapper"
wait "$swapper" 2>/dev/null
swapper=""
expect_in "$work/out" "30 requests, 30 answered" "every get answered"

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
