#!/usr/bin/env bash
# Attached files delivered by the mailer, as on a real system with an
# outbound: requester nodes send requests (crashwrite packets tossed by
# crashmail), wexpost run answers them and lists the files in the nodes' flow
# files itself, crashmail scans the notices into hold packets, and every
# node polls this system's binkd over binkp on 127.0.0.1.
#
#   - two, then three nodes ask for the same file in one mail cycle: each
#     receives it byte for byte, and the served file stays as it was;
#   - a file whose path is longer than 100 characters, and one in a
#     directory whose name holds a blank, arrive as well;
#   - each notice arrives with the file's name as its subject and without
#     the file-attach bit, so the tosser never copies the file.
#
# Usage: binkd_delivery.sh WEXPOST DEMO_DIR   (exit 77: binkd or crashmail missing)
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1
. "$(dirname "$0")/crashmail_system.sh" || exit 1

wexpost=$1
demo=$2
for tool in crashmail crashwrite binkd timeout; do
    if ! command -v "$tool" >/dev/null && ! [ -x "/usr/sbin/$tool" ]; then
        echo "SKIP: $tool is not installed (Debian packages crashmail, binkd)"
        exit 77
    fi
done
binkd=$(command -v binkd || echo /usr/sbin/binkd)

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-binkd.XXXXXX")
server_pid=
cleanup() {
    [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
    [ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- this system, 2:240/1: crashmail, the robot and binkd share one outbound
crashmail_system ours 2:240/1.0
ours=$work/ours
mkdir -p "$work/fido/wexpost" "$ours"/{binkd-in,binkd-tmp}
cp "$demo/fido/wexpost/wexpost.hlp" "$work/fido/wexpost/"
echo 'fido=2:240/* read=c:\pub drive=c: limit=10m maxlevel=2' >"$work/fido/wexpost/wexpost.prm"
cat >"$work/wexpost.conf" <<CONF
NetmailArea ours/netmail
Address 2:240/1
LogFile wexpost.log
BusyFile ours/crashmail.prefs.busy
Outbound ours/outbound
Drive c fido
WexPost Permission c:\\wexpost\\wexpost.prm
WexPost help c:\\wexpost\\wexpost.hlp
CONF

# The served files: random bytes, so that a file cut short or mixed up shows.
mkdir -p "$work/fido/pub"
head -c 70000 /dev/urandom >"$work/fido/pub/two.zip"
head -c 50000 /dev/urandom >"$work/fido/pub/three.zip"
deep_dos='c:\pub\a-directory-with-a-long-name-1\a-directory-with-a-long-name-2\a-directory-3\deep.bin'
deep_dir="$work/fido/pub/a-directory-with-a-long-name-1/a-directory-with-a-long-name-2/a-directory-3"
mkdir -p "$deep_dir" "$work/fido/pub/with blank"
head -c 3000 /dev/urandom >"$deep_dir/deep.bin"
head -c 4000 /dev/urandom >"$work/fido/pub/with blank/blank.bin"
[ ${#deep_dir} -gt 100 ] || fail "the deep path has only ${#deep_dir} characters"
cp -a "$work/fido/pub" "$work/pub.orig"

# --- binkd of this system, serving on a free port of 127.0.0.1
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
binkd_config() {  # binkd_config DIR ADDRESS: the common part of a binkd configuration
    echo "domain fidonet $1/outbound 2"
    echo "address $2@fidonet"
    echo "sysname \"$2\""
    echo "location \"test\""
    echo "sysop \"Sysop\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "log $1/binkd.log"
    echo "loglevel 6"
    echo "conlog 0"
    echo "inbound $1/binkd-in"
    echo "inbound-nonsecure $1/binkd-in"
    echo "temp-inbound $1/binkd-tmp"
}
port=
for _ in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + RANDOM % 40000))
    port_open "$candidate" && continue
    {
        binkd_config "$ours" 2:240/1
        echo "iport $candidate"
        echo "bindaddr 127.0.0.1"
        echo "rescan-delay 1"
        echo "pid-file $ours/binkd.pid"
        for node in 2 3 4; do echo "node 2:240/$node@fidonet - secret$node"; done
    } >"$ours/binkd.conf"
    rm -f "$ours/binkd.log"
    "$binkd" -s "$ours/binkd.conf" >"$ours/binkd.out" 2>&1 &
    server_pid=$!
    for _wait in $(seq 50); do
        # Listening, and ours: another program may have taken the port meanwhile.
        grep -q "listen on .*:$candidate\$" "$ours/binkd.log" 2>/dev/null && port_open "$candidate" &&
            { port=$candidate; break; }
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] && break
    kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; server_pid=
done
if [ -z "$port" ]; then
    fail "binkd did not start serving:"
    cat "$ours/binkd.out" "$ours/binkd.log" 2>/dev/null | sed 's/^/    /'
    exit 1
fi

# --- the requester nodes: each with binkd (client) and crashmail
for node in 2 3 4; do
    dir=$work/node$node
    crashmail_system "node$node" "2:240/$node.0"
    mkdir -p "$dir"/{binkd-in,binkd-tmp}
    {
        binkd_config "$dir" "2:240/$node"
        echo "node 2:240/1@fidonet 127.0.0.1:$port secret$node"
    } >"$dir/binkd.conf"
done

packets=0
request() {  # request NODE TEXT: a request from 2:240/NODE, as a packet to toss
    packets=$((packets + 1))
    printf '%s' "$2" >"$work/request.txt"
    mkdir "$work/packet$packets"
    run "crashwrite from 2:240/$1" crashwrite DIR "$work/packet$packets" \
        FROMNAME "Node $1" FROMADDR "2:240/$1" TONAME wexpost TOADDR 2:240/1 \
        SUBJECT files TEXT "$work/request.txt"
    mkdir -p "$work/packets"
    mv "$work/packet$packets/"*.pkt "$work/packets/request$packets.pkt"
}

# One mail cycle of this system: toss, run, scan.
cycle() {  # cycle DESCRIPTION
    run "$1: crashmail toss" crashmail SETTINGS "$ours/crashmail.prefs" TOSSDIR "$work/packets" \
        NOSECURITY
    run "$1: wexpost run" "$wexpost" -c "$work/wexpost.conf" run -v
    cp "$work/out" "$work/run.out"
    run "$1: crashmail scan" crashmail SETTINGS "$ours/crashmail.prefs" SCAN
}

# A node polls this system and tosses what it received.
poll() {  # poll NODE DESCRIPTION
    local dir=$work/node$1
    run "$2: node $1 polls" timeout 30 "$binkd" -p -P 2:240/1 "$dir/binkd.conf"
    mkdir -p "$dir/toss"
    find "$dir/binkd-in" -maxdepth 1 -name '*.pkt' -exec mv {} "$dir/toss/" \;
    run "$2: node $1 tosses" crashmail SETTINGS "$dir/crashmail.prefs" TOSSDIR "$dir/toss" \
        NOSECURITY
    printf 'NetmailArea %s\n' "$dir/netmail" >"$dir/wexpost.conf"
    run "$2: node $1 lists its mail" "$wexpost" -c "$dir/wexpost.conf" list
    cp "$work/out" "$dir/received"
}

received() {  # received NODE NAME ORIGINAL DESCRIPTION: the file arrived whole
    local got=$work/node$1/binkd-in/$2
    if [ ! -f "$got" ]; then
        fail "$4: node $1 did not receive $2"
        grep -E 'sent|rcvd|No such|error' "$work/node$1/binkd.log" | sed 's/^/    /'
    elif ! cmp -s "$got" "$3"; then
        fail "$4: node $1 received $2 changed"
    fi
    expect_in "$work/node$1/received" "WexPost (2:240/1.0) -> Node $1 (2:240/$1.0): $2" \
        "$4: node $1's notice names the file"
}

# --- cycle 1: two nodes ask for one file
request 2 $'get c:\\pub\\two.zip\r---\r'
request 3 $'get c:\\pub\\two.zip\r---\r'
cycle "two requesters"
expect_in "$work/run.out" "2 requests, 2 answered, 2 replies written, 2 files listed for the mailer" \
    "two requesters: both answered"
flow2=$ours/outbound/00f00002.hlo
expect_in "$flow2" "$work/fido/pub/two.zip" "two requesters: node 2's hold flow file lists the file"
if grep -q '^[~^#]' "$flow2" "$ours/outbound/00f00003.hlo" 2>/dev/null; then
    fail "a flow line with a prefix: the mailer would delete or skip the served file"
fi
[ ! -e "$ours/outbound/two.zip" ] || fail "crashmail copied the file into its packet directory"
poll 2 "two requesters"
poll 3 "two requesters"
received 2 two.zip "$work/pub.orig/two.zip" "two requesters"
received 3 two.zip "$work/pub.orig/two.zip" "two requesters"

# --- cycle 2: three nodes ask for one file; node 4 also for a deep and a blank path
request 2 $'get c:\\pub\\three.zip\r---\r'
request 3 $'get c:\\pub\\three.zip\r---\r'
request 4 $'get c:\\pub\\three.zip\r'"get $deep_dos"$'\rget c:\\pub\\with blank\\blank.bin\r---\r'
cycle "three requesters"
expect_in "$work/run.out" "3 requests, 3 answered, 5 replies written, 5 files listed for the mailer" \
    "three requesters: all answered"
for node in 2 3 4; do poll "$node" "three requesters"; done
for node in 2 3 4; do received "$node" three.zip "$work/pub.orig/three.zip" "three requesters"; done
received 4 deep.bin "$work/pub.orig/${deep_dir#"$work/fido/pub/"}/deep.bin" "a deep path"
received 4 blank.bin "$work/pub.orig/with blank/blank.bin" "a path with a blank"

# The notice: no file-attach bit (crashmail would copy the file), the hold bit kept.
notice=$(number_of "Node 4 (2:240/4.0): deep.bin" "$work/node4/received")
if [ -n "$notice" ]; then
    run "show the notice" "$wexpost" -c "$work/node4/wexpost.conf" show "$notice"
    grep -qi 'attach' "$work/out" && { fail "the notice still carries the file-attach bit:"; sed 's/^/    /' "$work/out"; }
    grep -q 'WEXPOST-ATTACH' "$work/out" && fail "the attach control line was stored"
fi

# The served files: all there, unchanged.
diff -r "$work/pub.orig" "$work/fido/pub" >/dev/null || fail "a served file changed"
# The mailer sent everything: no flow file of ours is left.
left=$(find "$ours"/outbound* -name '*.?lo' -size +0 2>/dev/null)
[ -z "$left" ] || { fail "flow files left after every node polled: $left"; echo "$left" | xargs cat | sed 's/^/    /'; }

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; the work directory: $work"
    WEXPOST_KEEP_TEST_DIR=1
    exit 1
fi
echo "binkd delivery: all checks passed"
