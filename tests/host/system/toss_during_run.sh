#!/usr/bin/env bash
# By hand, not in CI (slow): crashmail tosses mail into the netmail area
# while `wexpost run` answers requests there, with or without BusyFile.
#
#   Each trial tosses EARLY requests, then starts `crashmail TOSS` of TOSSED
#   more requests in the background and `wexpost run` at once, waits for
#   both, and runs wexpost until nothing is left. Every request is a `help`
#   from a node of its own; it must get exactly one reply. Without BusyFile
#   crashmail writes each message with a plain create-and-truncate, so where
#   it picks the number a reply just moved to it writes over the reply: the
#   run must notice that before it marks the request answered and write the
#   reply again (a "written again as" line in the log).
#
# Usage: toss_during_run.sh WEXPOST DEMO_DIR [TOSSED [TRIALS [busy|nobusy]]]
#        (defaults: 600 tossed, 1 trial, nobusy; exit 77: crashmail missing)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1
. "$(dirname "$0")/crashmail_system.sh" || exit 1

wexpost=$1
demo=$2
tossed=${3:-600}
trials=${4:-1}
mode=${5:-nobusy}
early=100
for tool in crashmail crashwrite; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-toss.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# Packets of `help` requests from nodes FIRST..LAST into directory DIR.
packets() {  # packets DIR FIRST LAST
    mkdir -p "$1"
    printf 'help\r---\r' >"$work/request.txt"
    local node
    for node in $(seq "$2" "$3"); do
        mkdir "$work/one"
        crashwrite DIR "$work/one" FROMNAME "Node $node" FROMADDR "2:240/$node" \
            TONAME wexpost TOADDR 2:240/1 SUBJECT help TEXT "$work/request.txt" >/dev/null ||
            { fail "crashwrite from 2:240/$node"; }
        mv "$work/one/"*.pkt "$1/$(printf %08x "$node").pkt"  # crashmail tosses 8.3 names only
        rmdir "$work/one"
    done
}

# The same packets for every trial.
packets "$work/early-packets" 1000 $((1000 + early - 1))
packets "$work/late-packets" 2000 $((2000 + tossed - 1))

total_requests=0
total_answered=0
total_rewritten=0
for trial in $(seq "$trials"); do
    rm -rf "$work/ours" "$work/early" "$work/late" "$work/wexpost.log"
    crashmail_system ours 2:240/1.0
    ours=$work/ours
    cp -r "$demo/fido" "$work/fido" 2>/dev/null || true
    {
        echo "NetmailArea ours/netmail"
        echo "Address 2:240/1"
        echo "LogFile wexpost.log"
        [ "$mode" = busy ] && echo "BusyFile ours/crashmail.prefs.busy"
        echo "Drive c fido"
        echo "WexPost help c:\\wexpost\\wexpost.hlp"
        echo "Flush off"
    } >"$work/wexpost.conf"
    cp -r "$work/early-packets" "$work/early"
    cp -r "$work/late-packets" "$work/late"
    crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/early" NOSECURITY >/dev/null 2>&1 ||
        fail "trial $trial: the early toss"
    crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/late" NOSECURITY \
        >"$work/toss.out" 2>&1 &
    toss=$!
    "$wexpost" -c "$work/wexpost.conf" run --wait >"$work/run.out" 2>&1
    wait "$toss" || fail "trial $trial: the toss during the run"
    for _ in 1 2 3; do "$wexpost" -c "$work/wexpost.conf" run --wait >>"$work/run.out" 2>&1; done

    # Replies by addressee: each request's node must have exactly one.
    requests=$((early + tossed))
    answered=$(for f in "$ours/netmail/"*.msg; do
        head -c 36 "$f" | tr -d '\0'
        echo
    done | grep -c '^WexPost$' || true)
    once=$(for f in "$ours/netmail/"*.msg; do
        [ "$(head -c 36 "$f" | tr -d '\0')" = WexPost ] || continue
        tail -c +37 "$f" | head -c 36 | tr -d '\0'
        echo
    done | sort | uniq -c | awk '$1 == 1' | wc -l)
    rewritten=$(grep -c "written again as" "$work/wexpost.log" || true)
    echo "trial $trial ($mode): $once of $requests requests answered exactly once" \
        "($answered replies; $rewritten replies written again after a tosser wrote over them)"
    [ "$once" -eq "$requests" ] && [ "$answered" -eq "$requests" ] ||
        fail "trial $trial: $once of $requests answered once, $answered replies"
    total_requests=$((total_requests + requests))
    total_answered=$((total_answered + once))
    total_rewritten=$((total_rewritten + rewritten))
done
echo "in all: $total_answered of $total_requests answered exactly once;" \
    "$total_rewritten replies written again"
[ "$failures" -eq 0 ] || exit 1
