#!/usr/bin/env bash
# The Internet gateway path end to end, with Debian's ifgate as the gateway:
#
#   the gateway node 2:240/99 gates an e-mail from joe@example.com into
#   netmail (ifmail, called as the mail transport calls it); this system,
#   2:240/1, tosses it (crashmail), answers it (wexpost run) and scans the
#   replies into packets (crashmail); the packets travel back into the
#   gateway's inbound, and ifunpack (with iftoss) gates them into e-mail
#   for a mail transport that is a script of this test appending to an mbox.
#
# The gateway lines reach the robot as ifmail writes them, unchanged. Every
# e-mail must go to joe@example.com, the file's parts as separate numbered
# e-mails that uudeview rebuilds byte for byte, the status and help replies
# readable; nothing may bounce or stay behind in the gateway.
#
# Usage: ifgate_interop.sh WEXPOST DEMO_DIR   (exit 77: ifgate, crashmail or uudeview missing)
set -euo pipefail
. "$(dirname "$0")/check_helpers.sh"
. "$(dirname "$0")/crashmail_system.sh"

wexpost=$1
demo=$2
ifgate_dir=/usr/lib/ifmail
for tool in "$ifgate_dir/ifmail" "$ifgate_dir/ifunpack" "$ifgate_dir/iftoss"; do
    if [ ! -f "$tool" ]; then
        echo "SKIP: $tool is not installed (Debian package ifgate)"
        exit 77
    fi
done
for tool in crashmail uudeview; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian package $tool)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-ifgate.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# --- the gateway node 2:240/99: ifgate with a private configuration. The
# installed ifmail is set-uid to its own user; private copies run as we do.
gateway=$work/gateway
mkdir -p "$gateway"/{bin,inbound,outbound,log}
cp "$ifgate_dir/ifmail" "$ifgate_dir/ifunpack" "$ifgate_dir/iftoss" "$gateway/bin/"
chmod 0755 "$gateway/bin/"*
# No database: ifmail then writes the REPLYADDR and REPLYTO lines.
cat >"$gateway/config" <<CONFIG
logfile         $gateway/log/iflog
debugfile       $gateway/log/ifdebug
address         2:240/99@fidonet
magicname       UUCP
myfqdn          gateway.example.net
inbound         $gateway/inbound
listinbound     $gateway/inbound
protinbound     $gateway/inbound
outbound        $gateway/outbound
sequencer       $gateway/seq
maptabdir       $ifgate_dir/maptabs
defaultftnchar  cp437
defaultrfcchar  iso-8859-1
sendmail        $gateway/bin/deliver \$F \$T
iftoss          $gateway/bin/iftoss
CONFIG
# The gateway's mail transport: each e-mail appended to an mbox, its
# envelope to a list of its own.
cat >"$gateway/bin/deliver" <<'DELIVER'
#!/bin/sh
# deliver FROM TO...: an e-mail on standard input into the mbox
dir=$(dirname "$0")/..
echo "$*" >>"$dir/envelopes"
{
    echo "From $1 $(LC_ALL=C date -u '+%a %b %e %H:%M:%S %Y')"
    sed 's/^\(>*From \)/>\1/'
    echo
} >>"$dir/mbox"
DELIVER
chmod 0755 "$gateway/bin/deliver"

carried=0
carry() {  # carry DIRECTORY PACKET...: moves the packets as a mailer does; $carried counts them
    local directory=$1 packet
    shift
    carried=0
    for packet in "$@"; do
        [ -e "$packet" ] || continue
        carried=$((carried + 1))
        # Named as received; crashmail tosses no name of another length.
        mv "$packet" "$directory/$(printf '%08x' "$carried").pkt"
    done
}

# --- this system 2:240/1: crashmail and the robot
crashmail_system ours 2:240/1.0
ours=$work/ours
robot_system ours 2:240/1 "$demo"
head -c 200000 /dev/urandom >"$work/fido/pub/random.bin"

# --- joe's e-mail, handed to ifmail as the mail transport hands it over
# (ifmail -r $h $u): routed to 2:240/1, to the robot there
cat >"$work/request.eml" <<'MAIL'
Received: from client.example.com by mx.example.com; Mon, 1 Jan 2024 10:00:00 +0000
From: Joe Example <joe@example.com>
To: wexpost@f1.n240.z2.fidonet.org
Subject: files please
Date: Mon, 1 Jan 2024 10:00:00 +0000
Message-ID: <request.1@example.com>
MIME-Version: 1.0
Content-Type: text/plain; charset=us-ascii

size 20k
get \pub\random.bin
status
help
MAIL
run "ifmail gates the e-mail" "$gateway/bin/ifmail" -I "$gateway/config" \
    -r f1.n240.z2.fidonet wexpost@f1.n240.z2.fidonet.org <"$work/request.eml"
mkdir "$work/packets"
carry "$work/packets" "$gateway"/outbound/*.?ut
[ "$carried" -eq 1 ] || fail "ifmail wrote $carried packets, not one"
expect_in "$gateway/log/iflog" "end input 1, output 1 messages" "ifmail gated the e-mail"

# --- this system's mail cycle: toss, run, scan
run "crashmail toss" crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/packets" NOSECURITY
run "wexpost list after the toss" "$wexpost" -c "$work/wexpost.conf" list
expect_in "$work/out" "Joe Example (2:240/99.0) -> wexpost (2:240/1.0): files please" \
    "the gated request tossed"
request=$(number_of "Joe Example (2:240/99.0)" "$work/out")
run "show the gated request" "$wexpost" -c "$work/wexpost.conf" show "${request:-0}"
expect_in "$work/out" "^AREPLYADDR: joe@example.com" "the gateway's own REPLYADDR line"
expect_in "$work/out" "^AREPLYTO: 2:240/99@fidonet UUCP" "the gateway's own REPLYTO line"

run "wexpost run" "$wexpost" -c "$work/wexpost.conf" run -v
cp "$work/out" "$work/run.out"
expect_in "$work/run.out" "1 request, 1 answered," "the request answered"
expect_in "$work/wexpost.log" "WexPost - joe@example.com via 2:240/99.0 - UUCP" \
    "answered as a gateway request"
replies=$(sed -n 's/.* \([0-9][0-9]*\) replies written.*/\1/p' "$work/run.out")
replies=${replies:-0}

run "crashmail scan" crashmail SETTINGS "$ours/crashmail.prefs" SCAN
expect_in "$ours/crashmail.log" "$replies messages exported" "crashmail exports every reply"

# --- the packets travel back into the gateway's inbound
carry "$gateway/inbound" "$ours"/outbound/*.?ut
[ "$carried" -ge 1 ] || fail "crashmail wrote no packet for the gateway"
run "ifunpack gates the replies" "$gateway/bin/ifunpack" -I "$gateway/config"
expect_in "$gateway/log/iflog" "end 0 echomail, $replies netmail messages processed, rc=0" \
    "iftoss gated every reply"

# --- what the gateway delivered
touch "$gateway/envelopes" "$gateway/mbox"
# The header lines of every e-mail in the mbox, after the line "From ...".
awk '/^From / { header = 1; next } /^$/ { header = 0 } header' "$gateway/mbox" >"$work/headers"
mails=$(wc -l <"$gateway/envelopes")
[ "$replies" -ge 4 ] || fail "only $replies replies written"
[ "$mails" -eq "$replies" ] || fail "the gateway delivered $mails e-mails for $replies replies"
# The envelope: the sender, then joe alone.
if grep -v '^[^ ]* joe@example\.com$' "$gateway/envelopes" >"$work/strays"; then
    fail "e-mail to another recipient than joe@example.com alone:"
    sed 's/^/    /' "$work/strays"
fi
to_joe=$(grep -cx 'To: joe@example\.com' "$work/headers" || true)
if [ "$to_joe" -ne "$mails" ] || [ "$(grep -c '^To: ' "$work/headers")" -ne "$mails" ]; then
    fail "not every e-mail's To: header is joe@example.com:"
    grep '^To: ' "$work/headers" | sed 's/^/    /'
fi

# The parts: one numbered e-mail each.
grep '^Subject: ' "$work/headers" >"$work/subjects"
parts=$(sed -n 's|^Subject: file random\.bin part [0-9]*/\([0-9]*\)$|\1|p' "$work/subjects" | sort -u)
if [ "$(printf '%s\n' "$parts" | wc -l)" -ne 1 ] || [ -z "$parts" ] || [ "$parts" -lt 2 ]; then
    fail "the file did not arrive in parts of one numbering:"
    sed 's/^/    /' "$work/subjects"
else
    for part in $(seq "$parts"); do
        [ "$(grep -c "^Subject: file random\.bin part $part/$parts\$" "$work/subjects")" -eq 1 ] ||
            fail "part $part/$parts did not arrive as one e-mail"
    done
    [ "$((parts + 2))" -eq "$mails" ] || fail "$mails e-mails for $parts parts, help and status"
fi
mkdir "$work/decoded"
uudeview -i -o -d -q -p "$work/decoded" "$gateway/mbox" >/dev/null 2>&1 || true
if [ ! -f "$work/decoded/random.bin" ]; then
    fail "uudeview rebuilt no random.bin from the mbox"
elif ! cmp -s "$work/decoded/random.bin" "$work/fido/pub/random.bin"; then
    fail "the file rebuilt from the mbox differs from the original"
fi

# The status and the help reply: readable e-mails, the help file's text.
mail_body() {  # mail_body SUBJECT: the body of the e-mail with this subject, without trailing empty lines
    awk -v subject="Subject: $1" '
        /^From / { header = 1; wanted = 0; next }
        header && /^$/ { header = 0; next }
        header { if ($0 == subject) wanted = 1; next }
        wanted { line[++n] = $0; if (NF) last = n }
        END { for (i = 1; i <= last; i++) print line[i] }' "$gateway/mbox"
}
mail_body "your status request" >"$work/status.txt"
mail_body "your help request" >"$work/help.txt"
expect_in "$work/status.txt" 'You can read from c:\pub' "the status reply"
expect_in "$work/status.txt" "Your Limit is 1048576 Bytes" "the status reply"
if ! diff "$work/fido/wexpost/wexpost.hlp" "$work/help.txt" >"$work/diff"; then
    fail "the help reply differs from the help file:"
    sed 's/^/    /' "$work/diff"
fi
for reply in status help; do
    if LC_ALL=C grep -q '[^[:print:][:space:]]\|'$'\r' "$work/$reply.txt"; then
        fail "the $reply reply holds control characters:"
        cat -A "$work/$reply.txt" | sed 's/^/    /'
    fi
done

# Nothing bounced, nothing left behind in the gateway.
if grep -qi 'UUCP@\|MAILER-DAEMON\|postmaster' "$gateway/envelopes"; then
    fail "a bounce or an e-mail to the gateway itself:"
    sed 's/^/    /' "$gateway/envelopes"
fi
left=$(find "$gateway/inbound" "$gateway/outbound" -type f)
[ -z "$left" ] || fail "left in the gateway's inbound or outbound: $left"
left=$(find "$ours/bad" -name '*.msg' ! -name 1.msg)
[ -z "$left" ] || fail "bad mail on this system: $left"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; the gateway's log:"
    sed 's/^/    /' "$gateway/log/iflog" 2>/dev/null || true
    exit 1
fi
echo "ifgate interop: $mails e-mails to joe@example.com, the file rebuilt from $parts parts;" \
    "all checks passed"
