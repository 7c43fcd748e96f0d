#!/usr/bin/env bash
# The wexpost program and the real plug-in on a temporary netmail area, driven
# as a sysop drives them: requests posted, the robot run, the replies listed,
# shown and decoded.
#
# Usage: end_to_end.sh WEXPOST DEMO_DIR
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

expect_status() {  # expect_status WANT DESCRIPTION -- COMMAND...
    local want=$1 what=$2; shift 3
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "$what: exit status $got, expected $want ($(cat "$work/err"))"
}

cp -r "$demo/." "$work/"
mkdir "$work/netmail"
conf=$work/wexpost.conf
w() { "$wexpost" -c "$conf" "$@"; }

# --- the command line
expect_status 0 "--help" -- "$wexpost" --help
expect_in "$work/out" "show [--body] N" "--help lists the commands"
expect_status 0 "--version" -- "$wexpost" --version
expect_in "$work/out" "wexpost 1.10" "--version"
expect_status 2 "unknown command" -- "$wexpost" -c "$conf" fly
expect_status 2 "show without a number" -- "$wexpost" -c "$conf" show
printf 'NetmailArea netmail\nAddress 2:240/1\nHelpFile x\n' >"$work/bad.conf"
expect_status 1 "a bad configuration line" -- "$wexpost" -c "$work/bad.conf" list
expect_in "$work/err" "$work/bad.conf:3: unknown keyword \"HelpFile\"" "the error names file and line"
printf 'NetmailArea netmail\nAddress 2:240/1\nPlugin /nonexistent/wexp32.so\n' >"$work/noplugin.conf"
expect_status 1 "a missing plug-in" -- "$wexpost" -c "$work/noplugin.conf" run
expect_in "$work/err" "cannot load the plug-in /nonexistent/wexp32.so" "the error names the file"

# --- check: the demo passes; a broken configuration is reported line by line
expect_status 0 "check the demo" -- w check
expect_in "$work/out" "0 errors" "the demo has no error"
printf 'NetmailArea netmail\nAddress 2:240/1\nDrive c nowhere\nWexPost Permission c:\\none.prm\nWexPost helpfile x\n' >"$work/broken.conf"
expect_status 1 "check a broken configuration" -- "$wexpost" -c "$work/broken.conf" check
expect_in "$work/out" "$work/broken.conf:3: error: the directory of drive c: $work/nowhere does not exist" "the missing drive"
expect_in "$work/out" "$work/broken.conf:5: error: unknown keyword \"helpfile\" of the plug-in" "the unknown keyword"
expect_status 1 "run refuses to serve without its drive" -- "$wexpost" -c "$work/broken.conf" run
expect_in "$work/err" "$work/broken.conf:3: error: the directory of drive c:" "run names the problem"

# --- requests from a gateway user, a direct user at a point, a refused user
expect_status 0 "post through the gateway" -- w post --from UUCP --from-address 2:240/99 \
    --subject "files please" --reply-addr joe@example.com --reply-to "2:240/99 UUCP" \
    --body "$work/requests/gateway.txt"
expect_in "$work/out" "posted 2.msg" "the first message is 2.msg"
expect_status 0 "post from a point" -- w post --from "Jane Point" --from-address 2:240/500.3 \
    --subject manual --body "$work/requests/direct.txt"
expect_status 0 "post from another zone" -- \
    sh -c "\"$wexpost\" -c \"$conf\" post --from Mallory --from-address 1:100/200 --subject help <\"$work/requests/refused.txt\""

expect_status 0 "run" -- w run
[ ! -s "$work/out" ] || { fail "a run that succeeds writes nothing to standard output:"; cat "$work/out"; }
[ ! -s "$work/err" ] || { fail "a run that succeeds writes nothing to standard error:"; cat "$work/err"; }
expect_in "$work/wexpost.log" "console: WexPost 1.10b" "the plug-in's banner goes to the log"
expect_in "$work/wexpost.log" "3 messages seen, 3 handed over, 3 requests, 3 answered, 8 replies written" "the summary in the log"

expect_status 0 "list" -- w list
cp "$work/out" "$work/list"
for part in 1 2 3 4; do
    expect_in "$work/list" "WexPost (2:240/1.0) -> UUCP (2:240/99.0): file demo.bin part $part/4" "part $part"
done
expect_in "$work/list" "[Pvt Rcv Snt] UUCP (2:240/99.0) -> wexpost (2:240/1.0): files please" "the request is marked received"
expect_in "$work/list" "-> UUCP (2:240/99.0): your help request" "the help reply"
expect_in "$work/list" "-> UUCP (2:240/99.0): your status request" "the status reply"
expect_in "$work/list" "[Pvt Att Loc Hld] WexPost (2:240/1.0) -> Jane Point (2:240/500.3): $work/fido/pub/docs/manual.txt" "the file attach names the real path"
expect_in "$work/list" "-> Mallory (1:100/200.0): your wexpost request" "the denied reply"

expect_status 0 "show the denied reply" -- w show "$(number_of "your wexpost request" "$work/list")"
expect_in "$work/out" "^AINTL 1:100/200 2:240/1" "the denied reply crosses zones by INTL"
expect_in "$work/out" "Your wexpost-request has been denied!" "the denied text"
expect_status 0 "show the attach" -- w show "$(number_of "manual.txt" "$work/list")"
expect_in "$work/out" "^ATOPT 3" "the attach goes to the point by TOPT"
expect_in "$work/out" "Attributes: 0x0311 Private FileAttached Local Hold" "the attach's attributes"
expect_status 0 "show the status reply" -- w show "$(number_of "your status request" "$work/list")"
expect_in "$work/out" "TO: joe@example.com" "the gateway line"
expect_in "$work/out" "Your Maxfiles-Level is Normal" "the status text"

# --- every line of the log in the FidoNet style
if grep -vqE '^[ !] [0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} WEXP  ' "$work/wexpost.log"; then
    fail "log lines out of style:"; cat "$work/wexpost.log"
fi
expect_in "$work/wexpost.log" "WexPost - joe@example.com via 2:240/99.0 - UUCP" "the plug-in's request line"
demo_bytes=$(stat -c %s "$demo/fido/pub/demo.bin")
manual_bytes=$(stat -c %s "$demo/fido/pub/docs/manual.txt")
expect_in "$work/wexpost.log" "get for joe@example.com via 2:240/99.0 - UUCP: c:\pub\demo.bin -> sent as 4 parts, $demo_bytes bytes" "who got which file"
expect_in "$work/wexpost.log" "get for Jane Point, 2:240/500.3: c:\pub\docs\manual.txt -> attached, $manual_bytes bytes" "the attached file"
expect_in "$work/wexpost.log" "request from Mallory, 1:100/200.0 -> denied" "the refused requester"

# --- stats: requests per requester and the files sent, from the log
expect_status 0 "stats" -- w stats
expect_in "$work/out" "c:\pub\demo.bin" "the file sent through the gateway"
expect_in "$work/out" "3 request mails from 3 requesters, 2 files sent" "the totals"
# The exact bytes per requester, as a script reads them.
expect_status 0 "stats --csv" -- w stats --csv
awk -F, -v b="$demo_bytes" '$1 == "joe@example.com via 2:240/99.0 - UUCP" && $6 == b { found = 1 } END { exit !found }' "$work/out" ||
    { fail "stats: joe's bytes"; cat "$work/out"; }

# --- a second run hands nothing over again
expect_status 0 "second run" -- w run -v
expect_in "$work/out" "WexPost 1.10b" "with -v the plug-in's banner on standard output"
expect_in "$work/out" "wexpost: 11 messages seen, 0 handed over, 0 requests" "nothing handed over twice"

# --- runs exclude each other and respect the tosser's busy file
expect_status 75 "a run while another holds the area" -- flock "$work/netmail" "$wexpost" -c "$conf" run
expect_in "$work/err" "another run works on" "the reason"
printf 'BusyFile cm.prefs.busy\n' >>"$conf"
touch "$work/cm.prefs.busy"
expect_status 75 "a run while the tosser is busy" -- w run
expect_in "$work/err" "the busy file $work/cm.prefs.busy exists" "the reason"
rm "$work/cm.prefs.busy"
expect_status 0 "a run after the tosser" -- w run
[ ! -e "$work/cm.prefs.busy" ] || fail "the busy file is left behind"

# --- a damaged message is logged and skipped, never deleted
head -c 100 "$work/netmail/2.msg" >"$work/netmail/40.msg"
expect_status 0 "a run over a damaged message" -- w run
expect_in "$work/err" "1 damaged message skipped" "the summary on standard error when something failed"
expect_in "$work/wexpost.log" "! " "an error line"
expect_in "$work/wexpost.log" "40.msg skipped: shorter than its header" "the damage"
[ -e "$work/netmail/40.msg" ] || fail "the damaged message was deleted"
rm "$work/netmail/40.msg"

# --- the parts decode back into the file
parts=()
for part in 1 2 3 4; do
    n=$(number_of "file demo.bin part $part/4" "$work/list")
    w show --body "$n" >"$work/part$part"
    parts+=("$work/part$part")
done
mkdir "$work/decoded"
decoded=yes
if command -v uudeview >/dev/null; then
    uudeview -i -o -d -q -p "$work/decoded" "${parts[@]}" >/dev/null 2>&1
elif command -v uudecode >/dev/null; then
    cat "${parts[@]}" | sed -n '/^wexpost-begin$/,/^wexpost-end$/{/^wexpost-/d;p}' |
        uudecode -o "$work/decoded/demo.bin"
else
    decoded=no
fi
if [ "$decoded" = yes ]; then
    cmp "$work/decoded/demo.bin" "$demo/fido/pub/demo.bin" || fail "the decoded file differs"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
if [ "$decoded" = no ]; then
    echo "SKIP: neither uudeview nor uudecode is installed; the parts were not decoded"
    exit 77
fi
echo "all checks passed"
