#!/usr/bin/env bash
# `wexpost run` with `Outbound` set, killed (SIGKILL) at random moments of
# real time rather than at chosen step boundaries. Before every run a new
# point of 2:240/500 asks for a file, so each run has work; between runs a
# stand-in mailer "sends" the nodes' flow files as binkd does (lines taken,
# the file removed), except where a busy flag is held; now and then the
# mailer itself holds the flag of the newest request's node during a run,
# so its line has to wait for a later run. After the last kill one clean run,
# one last mailer pass, and the figures:
#
#   - busy flags of ours left in the outbound (must be 0);
#   - temporary files of ours left in the outbound (must be 0);
#   - flow lines missing (a request whose file was never listed) and
#     doubled (listed twice), over every request (both must be 0);
#   - requests not answered exactly once (must be 0).
#
# A run that fails otherwise than by the kill (the tosser's busy file left
# empty by a kill, say, would refuse every later run) ends the test at once.
#
# Usage: flow_kills.sh WEXPOST DEMO_DIR [KILLS [SEED]]   (default 300, 1)
# (FLOW_KILLS_DEBUG=1 shows each run's moment of kill and how it ended.)
set -uo pipefail
here=$(dirname "$0")
. "$here/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
kills_wanted=${3:-300}
seed=${4:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-flow-kills.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
. "$here/fault_system.sh" || exit 1
make_fault_system
sys=$work/sys
outbound=$sys/outbound
mkdir -p "$outbound"
config=$sys/run.conf
fault_config "$config" outbound flushoff
sent=$work/sent  # what the mailer took: "<flow file> <line>"
: >"$sent"

# The mailer's pass: every flow file whose node is not busy is sent.
mail_out() {
    local flow flag
    while IFS= read -r flow; do
        flag=${flow%.?lo}.bsy
        [ -e "$flag" ] && continue
        sed "s|^|${flow#"$outbound"/} |" "$flow" >>"$sent"
        rm -f "$flow"
    done < <(find "$outbound" -name '*.?lo' | sort)
}

RANDOM=$seed
"$wexpost" -c "$sys/post.conf" post --from "Point 1" --from-address 2:240/500.1 \
    --subject "point 1" >/dev/null <<<$'get manual.txt\n---' || { fail "post"; exit 1; }
start=$(date +%s%N)
"$wexpost" -c "$config" run >/dev/null 2>&1 || { fail "the first run failed"; exit 1; }
# The time a run takes here (microseconds), kept up to date by the runs that
# end unkilled, so that kills fall anywhere within one and a little after.
span=$((($(date +%s%N) - start) / 1000))
mail_out

requests=1 kills=0 runs=1 held=0
while [ "$kills" -lt "$kills_wanted" ]; do
    requests=$((requests + 1))
    point=$requests
    "$wexpost" -c "$sys/post.conf" post --from "Point $point" --from-address "2:240/500.$point" \
        --subject "point $point" >/dev/null <<<$'get manual.txt\n---' || fail "post $point"
    mailer_flag=
    if [ $((RANDOM % 8)) -eq 0 ]; then
        # The mailer is at work on this node during the run.
        mailer_flag=$(printf '%s/00f001f4.pnt/%08x.bsy' "$outbound" "$point")
        mkdir -p "$(dirname "$mailer_flag")"
        echo "binkd" >"$mailer_flag"
        held=$((held + 1))
    fi
    delay=$(((RANDOM * 32768 + RANDOM) % (span * 3 / 2 + 1)))
    start=$(date +%s%N)
    # timeout(1) starts its clock before the program, kills it with SIGKILL
    # when the moment comes first and reaps it as its parent would (exit
    # status 137, or 124); --foreground, or it kills itself too, leaving the
    # program a zombie that passes for a live run.
    timeout --foreground -s KILL "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))" \
        "$wexpost" -c "$config" run >"$work/out" 2>&1
    status=$?
    ended=$(date +%s%N)
    [ -z "${FLOW_KILLS_DEBUG:-}" ] ||
        echo "window $((span * 3 / 2)) us, kill at $delay us: status $status after $(((ended - start) / 1000)) us"
    runs=$((runs + 1))
    case $status in
        137 | 124) kills=$((kills + 1)) ;;  # 124: timed out, the kill sent
        0) span=$(((span + (ended - start) / 1000) / 2)) ;;
        *)  # what a killed run left stops every later one
            fail "run $runs (after $kills kills) ended with status $status: $(cat "$work/out")"
            break ;;
    esac
    [ -z "$mailer_flag" ] || rm -f "$mailer_flag"
    mail_out
done

"$wexpost" -c "$config" run >"$work/out" 2>&1 || fail "the clean run failed: $(cat "$work/out")"
mail_out

ours_left=0 others_left=0
while IFS= read -r flag; do
    if grep -qE '^[0-9]+ [^ ]+ [0-9]+ wexpost$' "$flag"; then
        ours_left=$((ours_left + 1))
    else
        others_left=$((others_left + 1))
    fi
done < <(find "$outbound" -name '*.bsy')
temporaries=$(find "$outbound" -name '.wexpost-bsy.*' | wc -l)
waiting=$(find "$sys/netmail/.wexpost/flow" -type f 2>/dev/null | wc -l)
file=$sys/fido/pub/docs/manual.txt
missing=0 doubled=0
for point in $(seq 1 "$requests"); do
    count=$(grep -cFx "$(printf '00f001f4.pnt/%08x.hlo %s' "$point" "$file")" "$sent")
    [ "$count" -eq 0 ] && missing=$((missing + 1))
    [ "$count" -gt 1 ] && doubled=$((doubled + 1))
done
stray=$(grep -vcE '^00f001f4\.pnt/[0-9a-f]{8}\.hlo /' "$sent")
"$wexpost" -c "$sys/post.conf" list >"$work/list" 2>&1 || fail "wexpost list"
unanswered=0
for point in $(seq 1 "$requests"); do
    replies=$(grep -c -- "-> Point $point (2:240/500\.$point):" "$work/list")
    [ "$replies" -eq 1 ] || unanswered=$((unanswered + 1))
done

echo "$runs runs, $kills killed at a random moment, $requests requests (the mailer held" \
    "the node's flag during $held runs)"
echo "busy flags of ours left: $ours_left; the mailer's left: $others_left;" \
    "temporary files left: $temporaries; flow files waiting: $waiting"
echo "flow lines missing: $missing; doubled: $doubled; foreign lines sent: $stray;" \
    "requests not answered exactly once: $unanswered"
echo "removed at the start of a run: $(grep -c "removed the busy file $outbound" "$sys/wexpost.log")" \
    "busy flags of killed runs, $(grep -c 'removed the busy file .*crashmail' "$sys/wexpost.log")" \
    "busy files of the tosser's; $(grep -c 'completed the answer to' "$sys/wexpost.log") answers" \
    "completed, $(grep -c 'added the waiting lines' "$sys/wexpost.log") waiting flow files added"
[ "$ours_left" -eq 0 ] || fail "busy flags of ours left"
[ "$others_left" -eq 0 ] || fail "the mailer's flags left"
[ "$temporaries" -eq 0 ] || fail "temporary files left"
[ "$waiting" -eq 0 ] || fail "flow lines still waiting"
[ "$missing" -eq 0 ] || fail "flow lines missing"
[ "$doubled" -eq 0 ] || fail "flow lines doubled"
[ "$stray" -eq 0 ] || fail "lines sent that no request asked for"
[ "$unanswered" -eq 0 ] || fail "requests not answered exactly once"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
