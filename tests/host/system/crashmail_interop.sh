#!/usr/bin/env bash
# wexpost between crashmail's toss and scan, as on a real system:
#
#   crashwrite makes request packets (a gateway user, a point, a user in
#   another zone); crashmail tosses them into the netmail area; wexpost run
#   answers them; crashmail scans the area into outbound packets. A second
#   crashmail, the requesters' side, tosses those packets: the replies must
#   arrive addressed by zone and point, with their control lines, and the
#   gateway parts must decode back into the file byte for byte; the direct
#   request must end in crashmail's flow file naming a copy of the file. A
#   part then lost on the way is asked for again: with it the file rebuilds
#   and passes sha256sum -c with the line of the sum reply.
#
# Usage: crashmail_interop.sh WEXPOST DEMO_DIR     (exit 77: crashmail missing)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1
. "$(dirname "$0")/crashmail_system.sh" || exit 1

wexpost=$1
demo=$2
for tool in crashmail crashwrite; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian package crashmail)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-crashmail.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# --- this system, 2:240/1, with the robot
crashmail_system ours 2:240/1.0
ours=$work/ours
robot_system ours 2:240/1 "$demo"

# --- the requests, as packets
mkdir "$work/packets"
printf '\001REPLYADDR joe@example.com\n\001REPLYTO 2:240/99 UUCP\n' >"$work/gateway.txt"
cat "$demo/requests/gateway.txt" >>"$work/gateway.txt"
packets=0
write_packet() {  # write_packet FROMNAME FROMADDR SUBJECT TEXTFILE
    # crashwrite names its packets after the clock: one directory each, then
    # names of our own.
    packets=$((packets + 1))
    mkdir "$work/packet$packets"
    run "crashwrite from $2" crashwrite DIR "$work/packet$packets" FROMNAME "$1" FROMADDR "$2" \
        TONAME wexpost TOADDR 2:240/1 SUBJECT "$3" TEXT "$4"
    mv "$work/packet$packets/"*.pkt "$work/packets/request$packets.pkt"
}
write_packet UUCP 2:240/99 "files please" "$work/gateway.txt"
write_packet "Jane Point" 2:240/500.3 manual "$demo/requests/direct.txt"
write_packet Mallory 1:100/200 help "$demo/requests/refused.txt"

run "crashmail toss" crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/packets" NOSECURITY
run "wexpost list after the toss" "$wexpost" -c "$work/wexpost.conf" list
expect_in "$work/out" "UUCP (2:240/99.0) -> wexpost (2:240/1.0): files please" "the gateway request tossed"
expect_in "$work/out" "Jane Point (2:240/500.3) -> wexpost (2:240/1.0): manual" "the point's request tossed"
expect_in "$work/out" "Mallory (1:100/200.0) -> wexpost (2:240/1.0): help" "the zone 1 request tossed"

run "wexpost run" "$wexpost" -c "$work/wexpost.conf" run -v
expect_in "$work/out" "3 handed over, 3 requests, 3 answered, 8 replies written" "the requests answered"

run "crashmail scan" crashmail SETTINGS "$ours/crashmail.prefs" SCAN
expect_in "$ours/crashmail.log" "8 messages exported" "crashmail exports every reply"
if ls "$ours/netmail/"*.msg | xargs -n1 basename | grep -qv '^[0-9]*\.msg$'; then
    fail "a file other than N.msg in the area"
fi

# --- the direct request: a flow file naming a copy of the file
flow=$(find "$ours"/outbound* -name '*.?lo' | head -n 1)
if [ -z "$flow" ]; then
    fail "no flow file in the outbound"
else
    expect_in "$flow" "manual.txt" "the flow file names the file"
    copy=$(sed -n 's/^[\^#~-]\{0,1\}\(.*manual\.txt\)\r\{0,1\}$/\1/p' "$flow")
    cmp "$copy" "$demo/fido/pub/docs/manual.txt" || fail "the flow file's copy differs from the file"
fi

# --- the requesters' side tosses the outbound packets
crashmail_system theirs 2:240/99.0 2:240/500.0 2:240/500.3 1:100/200.0
theirs=$work/theirs
mkdir "$work/transfer"
i=0
for packet in $(find "$ours"/outbound* -name '*.?ut' | sort); do
    i=$((i + 1))
    cp "$packet" "$work/transfer/$(printf '%08x' $i).pkt"
done
[ "$i" -ge 3 ] || fail "expected packets for three systems, found $i"
run "crashmail toss on the requesters' side" \
    crashmail SETTINGS "$theirs/crashmail.prefs" TOSSDIR "$work/transfer" NOSECURITY
printf 'NetmailArea %s\n' "$theirs/netmail" >"$work/theirs.conf"
theirs_wexpost() { "$wexpost" -c "$work/theirs.conf" "$@"; }
run "list the received replies" theirs_wexpost list
cp "$work/out" "$work/received"
for part in 1 2 3 4; do
    expect_in "$work/received" "WexPost (2:240/1.0) -> UUCP (2:240/99.0): file demo.bin part $part/4" "part $part arrived"
done
expect_in "$work/received" "WexPost (2:240/1.0) -> UUCP (2:240/99.0): your help request" "the help reply arrived"
expect_in "$work/received" "WexPost (2:240/1.0) -> UUCP (2:240/99.0): your status request" "the status reply arrived"
expect_in "$work/received" "WexPost (2:240/1.0) -> Jane Point (2:240/500.3): manual.txt" "the attach arrived at the point"
expect_in "$work/received" "WexPost (2:240/1.0) -> Mallory (1:100/200.0): your wexpost request" "the denial arrived in zone 1"

# --- every reply ends with the tear line on a line of its own: the control
# lines crashmail appends on the way (^AVia) must not be glued onto it
replies=0
via=0
for n in $(awk '/ WexPost \(2:240\/1\.0\) -> / { print $1 }' "$work/received"); do
    replies=$((replies + 1))
    msg=$theirs/netmail/$n.msg
    tail -c +191 "$msg" | tr -d '\000' | tr '\r' '\n' >"$work/text"
    grep -aq $'^\x01Via' "$work/text" && via=$((via + 1))
    last=$(grep -av $'^\x01' "$work/text" | tail -n 1)
    [ "$last" = "--- WexPost 1.10b" ] ||
        fail "$n.msg: the last text line is \"$(printf '%s' "$last" | cat -v)\", not the tear line"
done
[ "$replies" -eq 8 ] || fail "expected 8 replies on the requesters' side, found $replies"
[ "$via" -gt 0 ] || fail "crashmail appended no Via line: the tear line check proves nothing"

run "show the attach" theirs_wexpost show "$(number_of "Jane Point (2:240/500.3)" "$work/received")"
expect_in "$work/out" "^AINTL 2:240/500 2:240/1" "the attach's INTL line"
expect_in "$work/out" "^ATOPT 3" "the attach's TOPT line"
expect_in "$work/out" "^APID: WexPost 1.10b" "the attach's PID line"
run "show the denial" theirs_wexpost show "$(number_of "your wexpost request" "$work/received")"
expect_in "$work/out" "^AINTL 1:100/200 2:240/1" "the denial's INTL line"
expect_in "$work/out" "^AMSGID: 2:240/1.0 " "the denial's MSGID line"
run "show the status reply" theirs_wexpost show "$(number_of "your status request" "$work/received")"
expect_in "$work/out" "TO: joe@example.com" "the gateway's TO: line"

# --- the parts, after the whole journey, decode back into the file
if ! command -v uudeview >/dev/null; then
    fail "uudeview is not installed (Debian package uudeview)"
else
    parts=()
    for part in 1 2 3 4; do
        theirs_wexpost show --body "$(number_of "file demo.bin part $part/4" "$work/received")" >"$work/part$part"
        parts+=("$work/part$part")
    done
    mkdir "$work/decoded"
    uudeview -i -o -d -q -p "$work/decoded" "${parts[@]}" >/dev/null 2>&1
    cmp "$work/decoded/demo.bin" "$demo/fido/pub/demo.bin" || fail "the decoded file differs"
fi

# --- part 3 was lost on the way: the requester asks for it alone and for the
# sum, the answers take the same road, and the file rebuilt from the first
# parts and the new one passes sha256sum -c
for packet in $(find "$ours"/outbound* -name '*.?ut'); do rm "$packet"; done  # sent
printf '\001REPLYADDR joe@example.com\n\001REPLYTO 2:240/99 UUCP\n' >"$work/again.txt"
printf 'size 10k\nget \\pub\\demo.bin 3\nsum \\pub\\demo.bin\n---\n' >>"$work/again.txt"
write_packet UUCP 2:240/99 "part 3 again" "$work/again.txt"
run "crashmail toss of the second request" \
    crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/packets" NOSECURITY
run "wexpost run for the second request" "$wexpost" -c "$work/wexpost.conf" run -v
expect_in "$work/out" "1 handed over, 1 request, 1 answered, 2 replies written" "one part and the sum"
run "crashmail scan of the second answers" crashmail SETTINGS "$ours/crashmail.prefs" SCAN
rm -f "$work/transfer/"*
i=0
for packet in $(find "$ours"/outbound* -name '*.?ut' | sort); do
    i=$((i + 1))
    cp "$packet" "$work/transfer/$(printf '%08x' $((i + 256))).pkt"  # 8 hex digits, as crashmail tosses
done
run "crashmail toss of the second answers" \
    crashmail SETTINGS "$theirs/crashmail.prefs" TOSSDIR "$work/transfer" NOSECURITY
run "list the second answers" theirs_wexpost list
cp "$work/out" "$work/received"
last_of() { awk -v s="$1" 'index($0, s) { n = $1 } END { print n }' "$work/received"; }
[ "$(grep -c 'file demo.bin part 3/4' "$work/received")" -eq 2 ] ||
    fail "part 3 arrived again, once: $(grep -c 'file demo.bin part 3/4' "$work/received") found"
if command -v uudeview >/dev/null; then
    mkdir "$work/rebuilt"
    for part in 1 2 4; do
        theirs_wexpost show --body "$(number_of "file demo.bin part $part/4" "$work/received")" \
            >"$work/rebuilt-part$part"
    done
    theirs_wexpost show --body "$(last_of "file demo.bin part 3/4")" >"$work/rebuilt-part3"
    uudeview -i -o -d -q -p "$work/rebuilt" "$work"/rebuilt-part[1234] >/dev/null 2>&1
    cmp "$work/rebuilt/demo.bin" "$demo/fido/pub/demo.bin" ||
        fail "the file rebuilt with the part sent again differs"
    theirs_wexpost show --body "$(last_of "sums of demo.bin")" |
        grep -E '^[0-9a-f]{64}  demo\.bin$' >"$work/rebuilt/SHA256SUMS"
    (cd "$work/rebuilt" && sha256sum -c SHA256SUMS) >"$work/check" 2>&1 ||
        { fail "sha256sum -c refuses the rebuilt file:"; cat "$work/check"; }
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed; crashmail's logs:"
    cat "$ours/crashmail.log" "$theirs/crashmail.log"
    exit 1
fi
echo "all checks passed"
