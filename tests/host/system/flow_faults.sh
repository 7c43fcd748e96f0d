#!/usr/bin/env bash
# Attached files listed in the outbound's flow files by `wexpost run`, with
# the run killed (SIGKILL) at every step boundary of its commit protocol and
# run again: every flow line must come out exactly once, as a run that was
# never killed writes it, together with the area that run leaves; and lines
# that wait because the mailer holds a node's busy flag are added by the
# first run after the flag is gone, once.
#
# Usage: flow_faults.sh WEXPOST DEMO_DIR [STRIDE]   (every STRIDE-th kill point; default 1)
set -uo pipefail
here=$(dirname "$0")
. "$here/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
stride=${3:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-flow-faults.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
. "$here/fault_system.sh" || exit 1
make_fault_system
outbound=$work/sys/outbound
config=$work/sys/run.conf
# Flush off: a kill loses nothing the page cache holds, and the runs go faster.
fault_config "$config" outbound flushoff

# The outbound as text: every flow file's name and lines, in order.
outbound_summary() {  # outbound_summary FILE
    (cd "$outbound" 2>/dev/null && find . -type f | sort | while read -r f; do
        echo "== $f"; cat "$f"; done) >"$1"
}
fresh_outbound() { rm -rf "$outbound"; mkdir "$outbound"; }

fresh_area
fresh_outbound
run_wexpost "$config" WEXPOST_FAULT_AFTER=1000000000 ||
    { fail "the reference run failed: $(cat "$work/err")"; exit 1; }
points=$(sed -n 's/^wexpost: fault points passed: //p' "$work/err")
area_summary "$work/reference"
outbound_summary "$work/reference.flow"
# The two direct requesters: a point and a node, each sent one file on hold.
expect_in "$work/reference.flow" "== ./00f001f4.pnt/00000003.hlo" "the point's flow file"
expect_in "$work/reference.flow" "== ./00f001f4.hlo" "the node's flow file"
[ "$(grep -c '^/' "$work/reference.flow")" -eq 2 ] || fail "two flow lines expected:
$(cat "$work/reference.flow")"
grep -q 'Att' "$work/list" && fail "a stored reply with the file-attach bit"
echo "$points fault points"

for point in $(seq 1 "$stride" "$points"); do
    what="killed at $point"
    fresh_area
    fresh_outbound
    rm -f "$work/sys/crashmail.prefs.busy"
    run_wexpost "$config" WEXPOST_FAULT_AFTER="$point"
    run_wexpost "$config" || { fail "$what: the clean run failed: $(cat "$work/err")"; continue; }
    area_summary "$work/after"
    cmp -s "$work/after" "$work/reference" ||
        { fail "$what: the area differs:"; diff "$work/reference" "$work/after" | sed 's/^/    /'; }
    outbound_summary "$work/after.flow"
    cmp -s "$work/after.flow" "$work/reference.flow" ||
        { fail "$what: the outbound differs:"; diff "$work/reference.flow" "$work/after.flow" | sed 's/^/    /'; }
    check_leftovers "$what"
    [ ! -e "$work/sys/netmail/.wexpost/flow" ] || [ -z "$(ls -A "$work/sys/netmail/.wexpost/flow")" ] ||
        fail "$what: flow lines left waiting"
done

# The mailer holds the node's busy flag during the run: its line waits.
fresh_area
fresh_outbound
echo "binkd" >"$outbound/00f001f4.bsy"
run_wexpost "$config" || fail "the run while the mailer is busy failed: $(cat "$work/err")"
[ ! -e "$outbound/00f001f4.hlo" ] || fail "the flow file was written under the mailer's flag"
expect_in "$work/sys/wexpost.log" "its lines wait for the next run" "the waiting lines logged"
expect_in "$work/out" "1 file listed for the mailer, 1 flow file waiting for the mailer" \
    "the summary counts the waiting flow file"
run_wexpost "$config" || fail "the run while the mailer is still busy failed"
[ -e "$outbound/00f001f4.bsy" ] || fail "the mailer's busy flag was removed"
rm "$outbound/00f001f4.bsy"
run_wexpost "$config" || fail "the run after the mailer failed: $(cat "$work/err")"
outbound_summary "$work/after.flow"
cmp -s "$work/after.flow" "$work/reference.flow" ||
    { fail "the waiting line: the outbound differs:"; diff "$work/reference.flow" "$work/after.flow" | sed 's/^/    /'; }
run_wexpost "$config" || fail "the last run failed"
outbound_summary "$work/after.flow"
cmp -s "$work/after.flow" "$work/reference.flow" || fail "a later run added the waiting line again"

[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
