#!/usr/bin/env bash
# A requester who knows no file name finds one and fetches it, in two mails
# through crashmail on both sides:
#
#   mail 1: "find WORDS"; the reply, tossed on the requester's side, names
#           the file found (its first entry line, read as a requester reads it);
#   mail 2: "get NAME" with that name; the file arrives: as uuencoded parts
#           that decode to it byte for byte for a user behind the gateway, in
#           crashmail's flow file for a point.
#
# Each mail: crashwrite makes the packet, crashmail tosses it into this
# system's netmail area, wexpost run answers, crashmail scans the replies into
# packets, and the requesters' crashmail tosses those.
#
# Usage: crashmail_find.sh WEXPOST DEMO_DIR     (exit 77: crashmail missing)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1
. "$(dirname "$0")/crashmail_system.sh" || exit 1

wexpost=$1
demo=$2
for tool in crashmail crashwrite uudeview; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian packages crashmail, uudeview)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-find.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

crashmail_system ours 2:240/1.0
ours=$work/ours
robot_system ours 2:240/1 "$demo"
crashmail_system theirs 2:240/99.0 2:240/500.0 2:240/500.3
theirs=$work/theirs
printf 'NetmailArea %s\n' "$theirs/netmail" >"$work/theirs.conf"
theirs_wexpost() { "$wexpost" -c "$work/theirs.conf" "$@"; }

# mail FROMNAME FROMADDR TEXTFILE: one mail from a requester to the robot and
# back; the requesters' area is listed into $work/received.
mails=0
mail() {
    mails=$((mails + 1))
    local round=$work/round$mails
    mkdir -p "$round/packet" "$round/in" "$round/transfer"
    run "crashwrite, mail $mails" crashwrite DIR "$round/packet" FROMNAME "$1" FROMADDR "$2" \
        TONAME wexpost TOADDR 2:240/1 SUBJECT "mail $mails" TEXT "$3"
    # crashmail tosses packets named by eight characters.
    mv "$round/packet/"*.pkt "$round/in/$(printf "%08x" $mails).pkt"
    run "crashmail toss, mail $mails" \
        crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$round/in" NOSECURITY
    run "wexpost run, mail $mails" "$wexpost" -c "$work/wexpost.conf" run
    run "crashmail scan, mail $mails" crashmail SETTINGS "$ours/crashmail.prefs" SCAN
    local i=0 packet
    for packet in $(find "$ours"/outbound* -name '*.?ut' | sort); do
        i=$((i + 1))
        mv "$packet" "$round/transfer/$(printf '%08x' $i).pkt"
    done
    [ "$i" -gt 0 ] || fail "mail $mails: no packet came back"
    run "crashmail toss on the requesters' side, mail $mails" \
        crashmail SETTINGS "$theirs/crashmail.prefs" TOSSDIR "$round/transfer" NOSECURITY
    run "list the received replies" theirs_wexpost list
    cp "$work/out" "$work/received"
}

# The text of a received reply, lines ended by line feeds.
reply_text() {  # reply_text SUBJECT
    local n
    n=$(number_of "$1" "$work/received")
    [ -n "$n" ] || { fail "no reply \"$1\" received"; return; }
    theirs_wexpost show --body "$n"
}

# The name on the first entry line of a find reply, as a requester reads it:
# the second column of the line below the column heading.
first_name_found() {
    awk '/^ Area  Name / { getline; print $2; exit }'
}

# --- a user behind the gateway: find, then get in parts
printf '\001REPLYADDR joe@example.com\n\001REPLYTO 2:240/99 UUCP\nfind demo bytes\n---\n' \
    >"$work/gateway_find.txt"
mail UUCP 2:240/99 "$work/gateway_find.txt"
reply_text "WexPost (2:240/1.0) -> UUCP (2:240/99.0): your find request" >"$work/found"
expect_in "$work/found" "TO: joe@example.com" "the find reply goes through the gateway"
expect_in "$work/found" "A demo file of 24,000 random bytes" "the description from FILES.BBS"
expect_in "$work/found" "1 file found; send \"get NAME\" for one of them." "one file found"
name=$(first_name_found <"$work/found")
[ "$name" = DEMO.BIN ] || fail "the gateway user's find named \"$name\", not DEMO.BIN"

printf '\001REPLYADDR joe@example.com\n\001REPLYTO 2:240/99 UUCP\nget %s\n---\n' "$name" \
    >"$work/gateway_get.txt"
mail UUCP 2:240/99 "$work/gateway_get.txt"
reply_text "WexPost (2:240/1.0) -> UUCP (2:240/99.0): file $name part 1/1" >"$work/part1"
mkdir "$work/decoded"
uudeview -i -o -d -q -p "$work/decoded" "$work/part1" >/dev/null 2>&1
cmp "$work/decoded/$name" "$demo/fido/pub/demo.bin" || fail "the file found and fetched differs"

# --- a point: find, then get as an attach
printf 'find Manual\n---\n' >"$work/point_find.txt"
mail "Jane Point" 2:240/500.3 "$work/point_find.txt"
reply_text "WexPost (2:240/1.0) -> Jane Point (2:240/500.3): your find request" >"$work/found"
expect_in "$work/found" "The manual of the demo system" "the description from FILES.BBS"
name=$(first_name_found <"$work/found")
[ "$name" = MANUAL.TXT ] || fail "the point's find named \"$name\", not MANUAL.TXT"

printf 'get %s\n---\n' "$name" >"$work/point_get.txt"
mail "Jane Point" 2:240/500.3 "$work/point_get.txt"
# The attach names the file where it really lies: manual.txt, whatever the
# case the requester wrote.
expect_in "$work/received" "WexPost (2:240/1.0) -> Jane Point (2:240/500.3): manual.txt" \
    "the attach arrived at the point"
flow=$(find "$ours"/outbound* -name '*.?lo' | head -n 1)
if [ -z "$flow" ]; then
    fail "no flow file in the outbound"
else
    copy=$(sed -n 's/^[\^#~-]\{0,1\}\(.*\)\r\{0,1\}$/\1/p' "$flow" | grep -i 'manual\.txt$' | head -n 1)
    cmp "$copy" "$demo/fido/pub/docs/manual.txt" || fail "the flow file's copy differs from the file"
fi

# --- the log: a line for each find and each get
expect_in "$work/wexpost.log" "find for joe@example.com via 2:240/99.0 - UUCP: demo bytes -> 1 file" \
    "the gateway user's find logged"
expect_in "$work/wexpost.log" "find for Jane Point, 2:240/500.3: Manual -> 1 file" "the point's find logged"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed; crashmail's logs:"
    cat "$ours/crashmail.log" "$theirs/crashmail.log"
    exit 1
fi
echo "all checks passed"
