#!/usr/bin/env bash
# `wexpost run` killed (SIGKILL) at many points of its work, then run again:
# every request must come out answered exactly once, as a complete set that
# decodes, with no half-written N.msg and no temporary or staged file left,
# and the tosser must still scan the area.
#
# The kill points are the step boundaries of the run's commit protocol: the
# test hook WEXPOST_FAULT_AFTER=N kills the run at the N-th (see
# src/host/fault_hook.h). A seeded schedule picks N at random for each trial,
# over four configurations (requests marked or deleted once answered, flush
# on or off); every third trial kills the next run as well, at a random
# point of its recovery or after. Then a clean run, and the checks, against
# a run that was never killed:
#
#   - the area lists the same messages (sorted, without their numbers): each
#     reply once, each request marked or deleted, nothing damaged;
#   - the parts of both gateway requesters decode into the file;
#   - nothing is left but N.msg, the record and the empty stage directory,
#     and the busy file the killed run left is gone;
#   - one more run hands nothing over.
#
# Every tenth trial crashmail scans the area (skipped where it is missing).
#
# Usage: fault_injection.sh WEXPOST DEMO_DIR [TRIALS [SEED]]   (default 150, 1)
set -uo pipefail
here=$(dirname "$0")
. "$here/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
trials=${3:-150}
seed=${4:-1}
if ! command -v uudecode >/dev/null; then
    echo "SKIP: uudecode is not installed (Debian package sharutils)"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-faults.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
. "$here/fault_system.sh" || exit 1
make_fault_system
have_crashmail=no
if command -v crashmail >/dev/null; then
    have_crashmail=yes
    . "$here/crashmail_system.sh" || exit 1
fi

variants=("" "killorig" "flushoff" "killorig flushoff")
declare -a points references
for v in "${!variants[@]}"; do
    # shellcheck disable=SC2086
    fault_config "$work/sys/run$v.conf" ${variants[v]}
    fresh_area
    run_wexpost "$work/sys/run$v.conf" WEXPOST_FAULT_AFTER=1000000000 ||
        { fail "the reference run ($v) failed: $(cat "$work/err")"; exit 1; }
    points[v]=$(sed -n 's/^wexpost: fault points passed: //p' "$work/err")
    area_summary "$work/reference$v"
    references[v]=$work/reference$v
    check_decodes "reference ${variants[v]}"
    echo "configuration ${variants[v]:-plain}: ${points[v]} fault points"
done
[ "$failures" -eq 0 ] || exit 1

RANDOM=$seed
killed=0
for trial in $(seq 1 "$trials"); do
    v=$((trial % 4))
    config=$work/sys/run$v.conf
    what="trial $trial (${variants[v]:-plain}"
    fresh_area
    rm -f "$work/sys/crashmail.prefs.busy"
    point=$((RANDOM % points[v] + 1))
    what+=", killed at $point"
    run_wexpost "$config" WEXPOST_FAULT_AFTER=$point
    status=$?
    [ "$status" -eq 137 ] && killed=$((killed + 1))
    if [ $((trial % 3)) -eq 0 ]; then
        point=$((RANDOM % points[v] + 1))
        what+=" and $point"
        run_wexpost "$config" WEXPOST_FAULT_AFTER=$point
        [ $? -eq 137 ] && killed=$((killed + 1))
    fi
    what+=")"
    run_wexpost "$config" || { fail "$what: the clean run failed: $(cat "$work/err")"; continue; }
    area_summary "$work/after"
    if ! cmp -s "$work/after" "${references[v]}"; then
        fail "$what: the area differs from the run that was never killed:"
        diff "${references[v]}" "$work/after" | sed 's/^/    /'
        continue
    fi
    check_decodes "$what"
    check_leftovers "$what"
    run_wexpost "$config" || fail "$what: the run after failed"
    expect_in "$work/out" " 0 handed over, 0 requests" "$what: nothing handed over again"
    if [ "$have_crashmail" = yes ] && [ $((trial % 10)) -eq 0 ]; then
        crashmail_scan_area "$work/sys/netmail" crashmail "$(grep -c '\[[^]]*Loc' "$work/list")" "$what"
    fi
done

log=$work/sys/wexpost.log
echo "$trials trials, $killed runs killed;" \
    "$(grep -c 'completed the answer to' "$log") answers completed and" \
    "$(grep -c 'discarded the replies to' "$log") discarded at the start of a run;" \
    "$(grep -c 'removed the busy file' "$log") busy files of killed runs removed;" \
    "$failures failures"
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
