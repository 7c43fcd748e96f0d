#!/usr/bin/env bash
# The MSGIDs of the robot's replies never repeat across runs: three quick
# runs (within one second or a few), and a run that writes a reply of 200
# parts followed at once by another, all give serials of their own, although
# the clock hardly moves. A lost state file (deleted, damaged, emptied, a
# FIFO) restarts the serials behind those of the robot's replies in the area
# with a line in the log, and the runs go on repeating none.
#
# Usage: msgid_runs.sh WEXPOST DEMO_DIR
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-msgid.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

cp -r "$demo/." "$work/"
mkdir "$work/netmail"
printf 'WexPost maxreplies 1000\n' >>"$work/wexpost.conf"
w() { "$wexpost" -c "$work/wexpost.conf" "$@" >"$work/out" 2>&1 || { fail "wexpost $1 failed:"; sed 's/^/    /' "$work/out"; }; }
ask() {  # ask BODY: a request through the gateway (files come as parts), answered by a run
    printf '%b' "$1" >"$work/body"
    w post --from UUCP --from-address 2:240/99 --subject files --reply-addr joe@example.com \
        --reply-to "2:240/99 UUCP" --body "$work/body"
    w run
}
serials() {  # every serial of the robot's MSGIDs in the area, one a line
    cat "$work/netmail/"*.msg | tr '\r\000' '\n\n' |
        sed -n 's/^.*\x01MSGID: 2:240\/1\.0 \([0-9a-f]*\)$/\1/p'
}
replies() { serials | wc -l; }

# --- three runs, one reply each
for i in 1 2 3; do ask 'help\n---\n'; done
[ "$(replies)" -eq 3 ] || fail "three runs: $(replies) replies, expected 3"
[ -s "$work/netmail/wexpost.msgid" ] || fail "no state file after the runs"
expect_in "$work/wexpost.log" "wexpost.msgid not found: MSGID serials start at" "the first run starts from the clock"

# --- a reply of 200 parts and more, and at once another run
ask 'size 120\nget \\pub\\demo.bin\n---\n'
parts=$(($(replies) - 3))
[ "$parts" -ge 200 ] || fail "the large request got $parts replies, expected 200 or more"
ask 'help\n---\n'

# --- every line of the MSGID in its form, every serial once
if cat "$work/netmail/"*.msg | tr '\r\000' '\n\n' | grep -a 'MSGID: 2:240/1' |
    grep -avqE $'^\x01MSGID: 2:240/1\\.0 [0-9a-f]{8}$'; then
    fail "a MSGID line out of form"
fi
dupes=$(serials | sort | uniq -d)
[ -z "$dupes" ] || fail "serials repeated: $(echo $dupes)"
if serials | grep -qx 00000000; then fail "a serial of 0"; fi

# --- a lost state file (deleted, damaged, emptied, a FIFO): the serials
# restart behind those of the robot's replies in the area, never from the
# clock alone, so two runs in a row, each after a loss, repeat none; the
# loss is logged, the file written anew, the runs go on
lose() {  # lose HOW
    local file=$work/netmail/wexpost.msgid
    case $1 in
    deleted) rm -f "$file" ;;
    damaged) printf 'not a serial\n' >"$file" ;;
    emptied) : >"$file" ;;
    fifo) rm -f "$file" && mkfifo "$file" ;;
    esac
}
for how in deleted damaged emptied fifo; do
    before=$(replies)
    for _ in 1 2; do  # from the clock alone, the two runs' serials would overlap
        lose "$how"
        ask 'size 1000\nget \\pub\\demo.bin\n---\n'
    done
    [ "$(replies)" -gt $((before + 40)) ] || fail "$how state file: no replies after the loss"
    dupes=$(serials | sort | uniq -d)
    [ -z "$dupes" ] || fail "$how state file: serials repeated: $(echo $dupes | cut -c1-80)"
    [ -f "$work/netmail/wexpost.msgid" ] && grep -qx '[0-9a-f]\{8\}' "$work/netmail/wexpost.msgid" ||
        fail "$how state file: not written anew"
done
expect_in "$work/wexpost.log" "wexpost.msgid is damaged: MSGID serials start at" "the damage is logged"
expect_in "$work/wexpost.log" "cannot read $work/netmail/wexpost.msgid" "the FIFO is logged"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed: $(replies) replies, every MSGID serial once"
