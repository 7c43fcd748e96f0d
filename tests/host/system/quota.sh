#!/usr/bin/env bash
# The daily quota against a forged REPLYADDR: mails through the gateway that
# all name the victim's address get no more than the gateway's daily quota
# delivered to it, across several mails and runs, and across a run killed
# (SIGKILL) at every step boundary of its commit protocol and run again: the
# ledger then counts exactly what was delivered, nothing of what was
# discarded. The program and the real plug-in on a temporary area.
#
# Usage: quota.sh WEXPOST DEMO_DIR [STRIDE]   (every STRIDE-th kill point; default 1)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
stride=${3:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-quota.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

cp -r "$demo/." "$work/"
mkdir "$work/netmail"
conf=$work/wexpost.conf
# 3000 bytes a day for each reply address and for the gateway in total; Flush
# off: a kill loses nothing the page cache holds, and the runs go faster.
printf 'WexPost gatewaydailybytes 3000\nFlush off\n' >>"$conf"
head -c 1000 /dev/urandom >"$work/fido/pub/q.bin"
printf 'get \\pub\\q.bin\n---\n' >"$work/get.txt"
ledger=$work/netmail/.wexpost/wexpost.quota
today=$(date -u +%Y%m%d)

w() { "$wexpost" -c "$conf" "$@"; }
post() {  # post: a mail that names the victim as its REPLYADDR
    w post --from UUCP --from-address 2:240/99 --subject files --reply-addr victim@example.com \
        --reply-to "2:240/99 UUCP" --body "$work/get.txt" >/dev/null || fail "post"
}
run() {  # run DESCRIPTION [VAR=VALUE...]: a run that must succeed
    local what=$1
    shift
    env "$@" "$wexpost" -c "$conf" run >"$work/out" 2>"$work/err" || fail "$what: $(cat "$work/err")"
}
delivered() { w list | grep -c 'q\.bin'; }
refused() { w list | grep -c 'Daily quota exceeded!'; }
# The ledger's line of a key, without the key: "MAILS BYTES".
counted() { awk -v key="$1 " 'index($0, key) == 1 { print substr($0, length(key) + 1) }' "$ledger"; }

# Five mails over three runs: three files delivered, two refusals; every
# mail the quota let in counts as one.
post; post
run "the first run"
post; post
run "the second run"
post
run "the third run"
[ "$(delivered)" -eq 3 ] || fail "3 files delivered expected, $(delivered) are"
[ "$(refused)" -eq 2 ] || fail "2 refusals expected, $(refused) are"
expect_in "$ledger" "day $today" "the ledger is today's"
[ "$(counted 'r victim@example.com')" = "5 3000" ] ||
    fail "the reply address counted: $(counted 'r victim@example.com')"
[ "$(counted 'g 2:240/99.0')" = "5 3000" ] || fail "the gateway counted: $(counted 'g 2:240/99.0')"
expect_in "$work/wexpost.log" "c:\\pub\\q.bin -> quota exceeded, 1000 bytes (3000 bytes of files a day)" \
    "the refusal's log line"
w show --body "$(w list | awk '/Daily quota exceeded!/ { n = $1 } END { print n }')" >"$work/reply"
expect_in "$work/reply" "The day turns at 00:00 UTC" "the refusal says when the day turns"
grep -rl 'WEXPOST-CHARGE' "$work/netmail" --include='*.msg' >/dev/null &&
    fail "a stored reply carries the plug-in's charge line"

# A run killed at every step boundary, then a clean run: four mails, of which
# exactly three get their file, and the ledger counts exactly those mails and
# bytes: nothing of a discarded batch, a recovered one once.
rm -rf "$work/netmail"
mkdir "$work/netmail"
post; post; post; post
cp -a "$work/netmail" "$work/start"
run "the reference run" WEXPOST_FAULT_AFTER=1000000000
points=$(sed -n 's/^wexpost: fault points passed: //p' "$work/err")
[ -n "$points" ] && [ "$points" -gt 0 ] || fail "no fault points reported"
echo "${points:-0} fault points"
for point in $(seq 1 "$stride" "${points:-0}"); do
    what="killed at $point"
    rm -rf "$work/netmail"
    cp -a "$work/start" "$work/netmail"
    # (In a subshell: a run that is killed on purpose is not reported.)
    (
        env WEXPOST_FAULT_AFTER="$point" "$wexpost" -c "$conf" run >/dev/null 2>&1
        exit $?
    ) 2>/dev/null
    run "$what: the clean run"
    files=$(delivered)
    [ "$files" -eq 3 ] || fail "$what: $files files delivered"
    [ "$(refused)" -eq 1 ] || fail "$what: $(refused) refusals"
    [ "$(counted 'r victim@example.com')" = "4 3000" ] ||
        fail "$what: the ledger counts $(counted 'r victim@example.com') for 4 mails, 3 files delivered"
    [ "$(counted 'g 2:240/99.0')" = "4 3000" ] || fail "$what: the gateway counted $(counted 'g 2:240/99.0')"
done

[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
