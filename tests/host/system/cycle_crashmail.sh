#!/usr/bin/env bash
# The mail cycle with the real crashmail, from the cron line of
# docs/running.md run as cron runs it (/bin/sh -c in the home directory,
# cron's PATH, no other environment): a request packet in the inbound is
# tossed, answered and the reply exported within one cycle, and the cycle
# prints nothing, so cron mails nothing; crashmail's output is in the log.
# A cycle whose toss fails prints why and crashmail's words, so cron mails
# them, and leaves the request for the next cycle, which answers it.
#
# Usage: cycle_crashmail.sh WEXPOST DEMO_DIR SOURCE_DIR   (exit 77: crashmail missing)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1
. "$(dirname "$0")/crashmail_system.sh" || exit 1

wexpost=$1
demo=$2
source_dir=$3
for tool in crashmail crashwrite; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian package crashmail)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-cycle.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# --- this system, 2:240/1: crashmail, the robot beside it
crashmail_system ours 2:240/1.0
ours=$work/ours
cp -r "$demo/fido" "$work/fido"
cat >"$work/wexpost.conf" <<CONF
NetmailArea ours/netmail
Address 2:240/1
LogFile wexpost.log
BusyFile ours/crashmail.prefs.busy
TossCommand crashmail SETTINGS ours/crashmail.prefs TOSS
ScanCommand crashmail SETTINGS ours/crashmail.prefs SCAN
Drive c fido
WexPost Permission c:\\wexpost\\wexpost.prm
WexPost help c:\\wexpost\\wexpost.hlp
WexPost maxfiles c:\\filebase\\files.idx
WexPost areadat c:\\filebase\\area.dat
CONF
# The cron line names the installed program; here the program of the build
# with this configuration stands in for it.
mkdir -p "$work/bin" "$work/home"
printf '#!/bin/sh\nexec "%s" -c "%s" "$@"\n' "$wexpost" "$work/wexpost.conf" >"$work/bin/wexpost"
chmod +x "$work/bin/wexpost"

sed -n '/^<!-- cron: begin -->$/,/^<!-- cron: end -->$/p' "$source_dir/docs/running.md" |
    sed '1,2d;$d' | sed '$d' >"$work/cron"
[ "$(wc -l <"$work/cron")" -eq 1 ] || { fail "docs/running.md gives one cron line"; cat "$work/cron"; }
command=$(cut -d' ' -f6- "$work/cron" | sed 's/^ *//')
cron() {  # the cron line as cron runs it; its output in $work/mail, its status returned
    env -i SHELL=/bin/sh PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" LOGNAME="$(id -un)" \
        sh -c 'cd "$HOME" && exec /bin/sh -c "$1"' - "$command" >"$work/mail" 2>&1
}

request() {  # request NAME NODE BODY: a packet from NAME at NODE in the inbound
    printf '%s\r' "$3" >"$work/body"
    mkdir -p "$work/packet"
    crashwrite DIR "$work/packet" FROMNAME "$1" FROMADDR "$2" TONAME wexpost TOADDR 2:240/1 \
        SUBJECT files TEXT "$work/body" >"$work/out" 2>&1 || { fail "crashwrite:"; cat "$work/out"; }
    mv "$work/packet/"*.pkt "$ours/inbound/$(printf %08x $((RANDOM * 32768 + RANDOM))).pkt"
}
answered() {  # answered NAME NODE DESCRIPTION: answered, the reply exported
    expect_in "$work/wexpost.log" "request from $1, $2 -> done" "$3: answered"
    "$wexpost" -c "$work/wexpost.conf" list >"$work/list" 2>&1
    grep -F -- "-> $1 ($2)" "$work/list" | grep -q 'Snt' ||
        { fail "$3: crashmail exported the reply"; sed 's/^/    /' "$work/list"; }
}

# --- a request, answered within one quiet cycle
request "Jane Point" 2:240/500.3 "status"
cron || fail "the cycle succeeds (exit status $?)"
[ ! -s "$work/mail" ] || { fail "a cycle that succeeds prints nothing:"; sed 's/^/    /' "$work/mail"; }
answered "Jane Point" 2:240/500.3 "the request of the first cycle"
expect_in "$work/wexpost.log" "WEXP  toss: CrashMail II" "crashmail's toss output in the log"
expect_in "$work/wexpost.log" "WEXP  scan: CrashMail II" "crashmail's scan output in the log"
[ -z "$(ls "$ours/inbound")" ] || fail "the toss emptied the inbound"

# --- a toss that fails: said on standard error, the request waits
request "Joe Node" 2:240/500.0 "help"
mv "$ours/crashmail.prefs" "$ours/crashmail.prefs.away"
cron
status=$?
[ "$status" -eq 1 ] || fail "a failing toss ends the cycle with exit status 1, not $status"
expect_in "$work/mail" "wexpost: toss: crashmail SETTINGS ours/crashmail.prefs TOSS: exit status" \
    "the failing step and its status"
expect_in "$work/mail" "toss: Failed to read configuration file" "crashmail's words"
grep -q "scan:" "$work/mail" && fail "no scan after a failing toss"
mv "$ours/crashmail.prefs.away" "$ours/crashmail.prefs"
cron || fail "the next cycle succeeds (exit status $?)"
[ ! -s "$work/mail" ] || { fail "a cycle that succeeds prints nothing:"; sed 's/^/    /' "$work/mail"; }
answered "Joe Node" 2:240/500.0 "the request waiting behind a failed toss"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
