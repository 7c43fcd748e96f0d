#!/usr/bin/env bash
# Measures `wexpost run` against the plain tools a sysop would use instead,
# and checks the figures against the speed targets (bench/README.md).
#
#   1. One gateway `get` of a BIG_MB random file in the default 60 KiB parts,
#      with the default flushing and with the flush off, against
#      `uuencode FILE NAME | split -b 61440` of the same file on the same
#      disk, and against `split -b 61440` of a raw file as large as the
#      encoded output (the cost of writing that many files at all), as it
#      is, then `sync`, then `sync FILES` (one fsync a file).
#   2. An area of REQUESTS small requests (status, help, get of a file that
#      does not exist, get of a 2 KB file; half from points of a FidoNet
#      node, half through the Internet gateway), with the default flushing
#      and with the flush off, against `crashmail TOSS` of as many netmails
#      into a *.msg area. The request area is what that toss stored: the
#      script makes the packets (crashwrite writes one message of each kind,
#      perl repeats them with serials of their own).
#   3. Scaling over 1,000 / 10,000 (/ 100,000 with LARGE=1) requests:
#      microseconds per request and their growth against the smallest area.
#   4. Peak memory (GNU time %M) of `wexpost run` for gateway gets of 8 MiB
#      and BIG_MB (and 1 GiB with LARGE=1) and for the request areas of 3.
#   5. Instructions per input byte under callgrind over a CALLGRIND_MB get:
#      the encoder alone (everything called from encodePart) and the whole
#      run (minus a run with a 2 KB get), against GNU uuencode.
#   6. The micro-benchmarks of bench/ (Google Benchmark), when built here.
#
# The requests go through a permission file of PERMISSION_LINES lines and a
# file index of INDEX_RECORDS records; the lines and records that the
# requests need are the last ones, so every request reads both to the end.
# The configuration names the tosser's busy file (BusyFile), as a sysop's
# does; 1 and 2 also time the default flushing without it, which waits
# 50 ms before each check of the replies moved into the area. 2 also times
# the file operations of a run alone (file_operations), the protocol's floor. A request
# area holds the MSGID serial state an earlier run left, as every area but
# a new one does. 1 and 2 count the system calls of a run with strace
# (when it is there), per part and per request.
#
# Usage: bench/compare.sh [WORKDIR]
#   Builds the `bench` preset (Release) of this repository and measures its
#   program and plug-in; WEXPOST=PROGRAM WEXPOST_PLUGIN=PLUGIN measure
#   others instead (nothing is built then). Both are copied into the work
#   directory first, so a rebuild meanwhile changes nothing.
#   WORKDIR: where the inputs are made (default: a new directory under
#   $TMPDIR, removed at the end unless KEEP=1). Keep its path short: direct
#   requesters get a file attach, whose path must fit 71 characters.
# Settings (environment), with their defaults:
#   RUNS=5          runs per figure (the median is shown)
#   BUDGET=60       seconds after which a figure takes no further runs (at
#                   least one run is made; fewer than RUNS are flagged)
#   LARGE=          1: also 100,000 requests and a 1 GiB get
#   ONLY="1 2 3 4 5 6"
#   BIG_MB=128 REQUESTS=10000 CALLGRIND_MB=16 PERMISSION_LINES=10000
#   INDEX_RECORDS=100000 SCALE_SIZES="1000 10000" MEMORY_MB="8 128"
# Wall-clock seconds are medians with their range; CPU seconds (user +
# system) are steadier on a busy machine but blind to time spent waiting for
# the disk. Each run starts from a fresh copy of its area and a sync, neither
# timed. Needs: cmake and a compiler (to build), crashmail, sharutils,
# valgrind, time (GNU time), perl; scripts/install-deps.sh installs them.
set -euo pipefail
shopt -s inherit_errexit

# The configuration line that turns wexpost's flushing off.
FLUSH_OFF_LINE="Flush off"

RUNS=${RUNS:-5}
BUDGET=${BUDGET:-60}
LARGE=${LARGE:-}
ONLY=${ONLY:-1 2 3 4 5 6}
BIG_MB=${BIG_MB:-128}
REQUESTS=${REQUESTS:-10000}
CALLGRIND_MB=${CALLGRIND_MB:-16}
PERMISSION_LINES=${PERMISSION_LINES:-10000}
INDEX_RECORDS=${INDEX_RECORDS:-100000}
SCALE_SIZES=${SCALE_SIZES:-1000 10000${LARGE:+ 100000}}
MEMORY_MB=${MEMORY_MB:-8 $BIG_MB${LARGE:+ 1024}}
PART_BYTES=61440          # the default part size, 60 KiB
MESSAGES_PER_PACKET=1000  # how the request packets are cut
GNU_TIME=/usr/bin/time

root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-}

# ---------------------------------------------------------------- helpers

die() { echo "compare.sh: $*" >&2; exit 1; }

median() {  # median [COLUMN] <FILE: the median of a column of numbers (default 1)
    awk -v c="${1:-1}" '{ print $c }' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Every target checked, for the summary at the end.
verdicts=()

# target NAME VALUE OP LIMIT: prints whether VALUE meets "OP LIMIT" (OP is
# <= or >=) and keeps the line for the summary. VALUE "-" is not measured.
target() {
    local name=$1 value=$2 op=$3 limit=$4 verdict
    if [ "$value" = "-" ]; then
        verdict="not measured"
    elif awk -v v="$value" -v l="$limit" -v o="$op" \
        'BEGIN { exit !((o == "<=" && v <= l) || (o == ">=" && v >= l)) }'; then
        verdict="met"
    else
        verdict="NOT met"
    fi
    local line
    line=$(printf '%-58s %8s  target %s %-5s %s' "$name" "$value" "$op" "$limit" "$verdict")
    echo "   $line"
    verdicts+=("$line")
}

# row LABEL TIMES: one line of a table from a file of timed lines: median
# wall seconds (range) and median CPU seconds; the number of runs when the
# time budget cut them short.
row() {
    local wall cpu range runs
    wall=$(median 1 <"$2")
    cpu=$(median 2 <"$2")
    range=$(sort -g "$2" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }')
    runs=$(wc -l <"$2")
    printf '   %-44s %9.3f s (%s) cpu %8.3f s' "$1" "$wall" "$range" "$cpu"
    if [ "$runs" -lt "$RUNS" ]; then printf '   (%d of %d runs: time budget)' "$runs" "$RUNS"; fi
    printf '\n'
}

wall_of() { if [ -s "$1" ]; then median 1 <"$1"; else echo -; fi; }

# timed PEAKFILE COMMAND...: runs the command; prints its wall-clock and CPU
# seconds on one line; appends its peak resident set (KiB) and its minor
# page faults to PEAKFILE. The command's output goes to $work/out.
timed() {
    local peak=$1; shift
    local start=$EPOCHREALTIME
    "$GNU_TIME" -f '%M %R %U %S' -o "$work/rss" "$@" >"$work/out" 2>&1 ||
        { cat "$work/out" >&2; die "failed: $*"; }
    local end=$EPOCHREALTIME
    tail -n 1 "$work/rss" | cut -d' ' -f1-2 >>"$peak"
    tail -n 1 "$work/rss" | awk -v s="$start" -v e="$end" '{ printf "%.6f %.2f\n", e - s, $3 + $4 }'
}

# repeat TIMES COMMAND...: RUNS runs of the command (each prints one timed
# line) into the file TIMES, fewer once BUDGET seconds are spent.
repeat() {
    local times=$1; shift
    : >"$times"
    local start=$EPOCHREALTIME n=0
    while [ "$n" -lt "$RUNS" ]; do
        "$@" >>"$times"
        n=$((n + 1))
        awk -v s="$start" -v e="$EPOCHREALTIME" -v b="$BUDGET" 'BEGIN { exit !(e - s > b) }' &&
            break
    done
    return 0
}

# fresh_copy TEMPLATE TARGET: TARGET becomes a copy of TEMPLATE (not timed).
fresh_copy() { rm -rf "$2"; cp -a "$1" "$2"; }

need() {  # need COMMAND PACKAGE
    command -v "$1" >/dev/null ||
        die "$1 is missing: run scripts/install-deps.sh (Debian package $2)"
}

# ---------------------------------------------------------------- the programs

# The program, plug-in and micro-benchmarks: those given, or the bench preset
# built now.
programs() {
    bench_program=
    if [ -z "${WEXPOST:-}" ] && [ -z "${WEXPOST_PLUGIN:-}" ]; then
        need cmake cmake
        echo "building the bench preset (Release) in $root/build/bench" >&2
        (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench -j2 >/dev/null) ||
            die "the bench build failed"
        WEXPOST=$root/build/bench/bin/wexpost
        WEXPOST_PLUGIN=$root/build/bench/lib/wexpost/wexp32.so
        bench_program=$root/build/bench/bin/wexpost_bench
    fi
    [ -x "${WEXPOST:-}" ] || die "no program at WEXPOST=${WEXPOST:-}"
    [ -f "${WEXPOST_PLUGIN:-}" ] || die "no plug-in at WEXPOST_PLUGIN=${WEXPOST_PLUGIN:-}"
    mkdir -p "$work/bin"
    cp "$WEXPOST" "$work/bin/wexpost"
    cp "$WEXPOST_PLUGIN" "$work/bin/wexp32.so"
    WEXPOST=$work/bin/wexpost WEXPOST_PLUGIN=$work/bin/wexp32.so
}

# ---------------------------------------------------------------- the system

# The robot's system 2:240/1 in $sys: configuration, permission file, help
# file, file index, area data file and the files the requests name.
make_system() {
    sys=$work/sys
    mkdir -p "$sys"/fido/{wexpost,filebase,pub} "$sys/netmail"
    head -c 2048 /dev/urandom | base64 -w 64 | head -c 2048 >"$sys/fido/pub/small.txt"

    cat >"$sys/fido/wexpost/wexpost.hlp" <<'HELP'
WexPost on the benchmark system 2:240/1

Write to "wexpost" at 2:240/1, one command a line:

  get PATH-OR-NAME   send a file
  help               this text
  status             what you may read and how much
  size 30k           cut uuencoded files into parts of this size
  ---                end of the request
HELP

    # Lines that match none of the requesters first, then the two that do.
    awk -v n="$PERMISSION_LINES" 'BEGIN {
        for (i = 1; i <= n - 2; i++)
            if (i % 2) printf "fido=3:%d/* read=c:\\other drive=c: limit=1k maxlevel=1\n", i
            else printf "rfc=*@host%d.example.net read=c:\\other drive=c: limit=1k\n", i
        print "rfc=*@example.com read=c:\\pub drive=c: limit=2000m maxlevel=2"
        print "fido=2:240/500* read=c:\\pub drive=c: limit=1m maxlevel=2"
    }' >"$sys/fido/wexpost/wexpost.prm"

    # 16-byte records: name (12 bytes, NUL-padded), area (2 bytes LE), 2 unused.
    # Fillers in area 2; SMALL.TXT, in area 1, is the last record.
    perl -e 'my $n = shift;
        for my $i (1 .. $n - 1) { print pack("a12 v x2", sprintf("F%07d.ZIP", $i), 2) }
        print pack("a12 v x2", "SMALL.TXT", 1);' "$INDEX_RECORDS" >"$sys/fido/filebase/files.idx"

    # Records of 1120 bytes: the length at offset 4, the download path at 398,
    # the level at 798. Record 0 only gives the length.
    perl -e 'sub rec { my ($path, $level) = @_; my $r = "\0" x 1120;
            substr($r, 4, 2) = pack("v", 1120);
            substr($r, 398, length $path) = $path;
            substr($r, 798, 2) = pack("v", $level); $r }
        print rec("", 0), rec("c:\\pub\\", 1), rec("c:\\filler\\", 1);' \
        >"$sys/fido/filebase/area.dat"

    # As a sysop sets it up (and `wexpost check` asks): the tosser's busy
    # file named, so that no tosser writes into the area during a run. The
    # configuration without it shows what the run's guard against such a
    # tosser costs (a 50 ms wait before each check of moved replies).
    write_config "$sys/wexpost.conf" "BusyFile $sys/crashmail.prefs.busy"
    write_config "$sys/flush-off.conf" "BusyFile $sys/crashmail.prefs.busy" "$FLUSH_OFF_LINE"
    write_config "$sys/no-busy.conf"
}

write_config() {  # write_config FILE [EXTRA_LINE...]
    {
        echo "NetmailArea netmail"
        echo "Address 2:240/1"
        echo "LogFile wexpost.log"
        echo "Drive c fido"
        echo 'WexPost Permission c:\wexpost\wexpost.prm'
        echo 'WexPost help c:\wexpost\wexpost.hlp'
        echo 'WexPost maxfiles c:\filebase\files.idx'
        echo 'WexPost areadat c:\filebase\area.dat'
        echo "WexPost gateway 2:240/99"
        # A 1 GiB get is 17,477 parts of 60 KiB: above the default cap of 200
        # replies a mail, which would answer "Too many replies!".
        echo "WexPost maxreplies 100000"
        shift
        if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi
    } >"$1"
}

# wexpost_run PEAKFILE TEMPLATE CONFIG: one timed run on a fresh copy of the
# area TEMPLATE; prints its timed line. The summary is left in $work/summary.
wexpost_run() {
    local peak=$1 template=$2 config=$3
    fresh_copy "$template" "$sys/netmail"
    rm -f "$sys/wexpost.log"
    sync  # the copy's dirty pages are not the run's to write
    timed "$peak" "$WEXPOST" -c "$config" run --plugin "$WEXPOST_PLUGIN"
    # The run's summary: the log's last line (standard output has it only
    # with -v, standard error only when the run failed).
    { grep ' messages\? seen, ' "$sys/wexpost.log" || echo "no summary in the log"; } |
        tail -n 1 | sed 's/^.* WEXP  //' >"$work/summary"
    if grep -q 'not written\|skipped\|lost' "$work/summary"; then
        echo "   (the run reports trouble: $(cat "$work/summary"))" >&2
    fi
}

# wexpost_runs TIMES TEMPLATE CONFIG: repeated runs; the peaks in $work/peaks.
wexpost_runs() {
    : >"$work/peaks"
    repeat "$1" wexpost_run "$work/peaks" "$2" "$3"
}

# gateway_get_area NAME PATH: an area template holding one gateway request
# for PATH; prints its directory.
gateway_get_area() {
    local template=$work/areas/$1
    if [ ! -d "$template" ]; then
        mkdir -p "$template"
        rm -rf "$sys/netmail"
        mkdir "$sys/netmail"
        printf 'get %s\n' "$2" >"$work/body"
        (cd "$sys" && "$WEXPOST" -c wexpost.conf post --from UUCP --from-address 2:240/99 \
            --subject "files please" --reply-addr joe@example.com \
            --reply-to "2:240/99 UUCP" --body "$work/body" >/dev/null)
        mv "$sys/netmail/"* "$template/"
        [ "$(ls "$template" | wc -l)" -eq 1 ] || die "no request in $template"
    fi
    echo "$template"
}

# The crashmail system that tosses into $1/netmail.
crashmail_system() {
    local base=$1
    mkdir -p "$base"/{inbound,outbound,tmp,netmail,bad}
    cat >"$base/crashmail.prefs" <<PREFS
SYSOP "Sysop"
LOGFILE "$base/crashmail.log"
LOGLEVEL 1
DUPEFILE "$base/dupes" 200
DUPEMODE BAD
DEFAULTZONE 2
INBOUND "$base/inbound"
OUTBOUND "$base/outbound"
TEMPDIR "$base/tmp"
CREATEPKTDIR "$base/tmp"
PACKETDIR "$base/outbound"
STATSFILE "$base/stats"
FORCEINTL
MSG_HIGHWATER
AKA 2:240/1.0
DOMAIN "FidoNet"
NETMAIL "NETMAIL" 2:240/1.0 MSG "$base/netmail"
AREA "BAD" 2:240/1.0 MSG "$base/bad"
PREFS
}

# request_packets COUNT DIR: packets of COUNT requests in DIR. crashwrite
# writes one packet per kind of request (kind = n mod 4, requester =
# (n div 4) mod 2); perl repeats their messages, each with a serial of its
# own in MSGID, REPLYADDR and FMPT.
request_packets() {
    local count=$1 dir=$2 t=$work/templates
    if [ ! -d "$t" ]; then
        mkdir -p "$t"
        local bodies=("status" "help" "get NOSUCH.ZIP" "get SMALL.TXT") k=0 from
        for requester in direct gateway; do
            for body in "${bodies[@]}"; do
                if [ "$requester" = gateway ]; then
                    printf '\001REPLYADDR user@SERIAL@@example.com\n\001REPLYTO 2:240/99 UUCP\n%s\n' \
                        "$body" >"$t/body$k"
                    from=(FROMNAME UUCP FROMADDR 2:240/99)
                else
                    printf '%s\n' "$body" >"$t/body$k"
                    from=(FROMNAME "Jane Point" FROMADDR 2:240/500.3)
                fi
                mkdir "$t/$k"
                crashwrite DIR "$t/$k" "${from[@]}" TONAME wexpost TOADDR 2:240/1 \
                    SUBJECT "request" TEXT "$t/body$k" >/dev/null
                k=$((k + 1))
            done
        done
    fi
    mkdir -p "$dir"
    perl -e '
        use strict;
        my ($count, $per, $dir, @packets) = @ARGV;
        my ($header, @messages);
        for my $file (@packets) {
            open my $in, "<:raw", $file or die "$file: $!";
            local $/; my $p = <$in>;
            $header //= substr($p, 0, 58);
            push @messages, substr($p, 58, length($p) - 60);  # a packet ends in two NULs
        }
        my $out;
        for my $n (0 .. $count - 1) {
            if ($n % $per == 0) {
                if ($out) { print $out "\0\0"; close $out }
                open $out, ">:raw", sprintf("%s/%08x.pkt", $dir, $n / $per) or die $!;
                print $out $header;
            }
            my $m = $messages[($n % 4) + 4 * (int($n / 4) % 2)];
            my $serial = sprintf "%08x", $n + 1;
            $m =~ s/(\x01MSGID: \S+ )[0-9a-f]{8}/$1$serial/;
            $m =~ s/\@SERIAL\@/$serial/;
            my $point = 1 + $n % 999;
            # A point of 2:240/500 for direct requests: FMPT and the MSGID address.
            $m =~ s/\x01FMPT \d+/\x01FMPT $point/ and
                $m =~ s/(\x01MSGID: [\d:\/]+)\.\d+/$1.$point/;
            print $out $m;
        }
        print $out "\0\0"; close $out;
    ' "$count" "$MESSAGES_PER_PACKET" "$dir" $(for k in 0 1 2 3 4 5 6 7; do echo "$t/$k/"*.pkt; done)
}

# steady_state TEMPLATE: adds the MSGID serial state that every run but a
# system's first finds in its area (an untimed run over a copy writes it),
# so that a timed run does not look through the whole area for the serials
# of earlier replies, as only a first run does.
steady_state() {
    fresh_copy "$1" "$sys/netmail"
    (cd "$sys" && "$WEXPOST" -c wexpost.conf run --plugin "$WEXPOST_PLUGIN" >/dev/null 2>&1) ||
        die "the untimed run over $1 failed"
    [ -f "$sys/netmail/wexpost.msgid" ] || die "no MSGID serial state after a run over $1"
    cp "$sys/netmail/wexpost.msgid" "$1/"
    rm -rf "$sys/netmail"
}

# syscalls_of TEMPLATE COUNT: the system calls of a run (strace -c -f, flush
# off) over a copy of TEMPLATE, per COUNT (requests or parts): "TOTAL PER
# top: CALL N, ..." with the five most frequent calls per COUNT; "-" without
# strace.
syscalls_of() {
    if ! command -v strace >/dev/null; then echo "-"; return 0; fi
    fresh_copy "$1" "$sys/netmail"
    (cd "$sys" && strace -c -f -o "$work/strace" "$WEXPOST" -c flush-off.conf run \
        --plugin "$WEXPOST_PLUGIN" >/dev/null 2>&1) || die "the run under strace failed"
    local total top
    total=$(awk '$NF == "total" { print $4 }' "$work/strace")
    top=$(awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF }' "$work/strace" |
        sort -rn | head -n 5 | awk -v n="$2" '{ printf "%s%s %.1f", (NR == 1 ? "" : ", "), $2, $1 / n }')
    awk -v t="$total" -v n="$2" -v top="$top" 'BEGIN { printf "%d %.1f top: %s\n", t, t / n, top }'
    rm -rf "$sys/netmail"
}

# file_operations TEMPLATE: one timed run of the file operations a run makes
# for each request and its reply, and nothing else (no plug-in, no log):
# the request read; a 400-byte reply staged (created, written, its status
# taken, closed), moved into the area under the next number and looked at
# again; the request opened again, read and its attribute word rewritten.
# The floor of the commit protocol on this disk.
file_operations() {
    fresh_copy "$1" "$sys/netmail"
    mkdir -p "$sys/netmail/.stage"
    sync
    timed "$work/ignored" perl -e '
        use strict; use Fcntl qw(:DEFAULT SEEK_SET);
        my $area = shift;
        opendir(my $d, $area) or die; my @n = sort { $a <=> $b } map { /^(\d+)\.msg$/ ? $1 : () } readdir $d;
        my $next = $n[-1] + 1; my $reply = "r" x 400; my $buf;
        for my $n (@n) {
            sysopen(my $m, "$area/$n.msg", O_RDONLY) or die; my @st = stat $m; sysread($m, $buf, $st[7] + 1); close $m;
            my $staged = "$area/.stage/$n.1";
            sysopen(my $r, $staged, O_WRONLY | O_CREAT | O_EXCL) or die; syswrite($r, $reply); my @rs = stat $r; close $r;
            rename($staged, "$area/" . $next++ . ".msg") or die; my @moved = lstat "$area/" . ($next - 1) . ".msg";
            sysopen($m, "$area/$n.msg", O_RDWR) or die; @st = stat $m; sysread($m, $buf, $st[7] + 1);
            sysseek($m, 186, SEEK_SET); syswrite($m, "\r\0"); close $m;
        }' "$sys/netmail"
}

crashmail_toss() {  # crashmail_toss BASE PACKETS: one timed toss into an empty area
    rm -rf "$1/netmail" "$1/inbound"
    mkdir "$1/netmail"
    cp -a "$2" "$1/inbound"
    sync
    timed "$work/ignored" crashmail SETTINGS "$1/crashmail.prefs" TOSS NOSECURITY
}

# measure_requests COUNT: tosses of COUNT requests into an empty area and
# wexpost runs over what the toss stored, with the default flushing and with
# the flush off: timed lines in $work/{toss,run,runoff}.COUNT, the highest
# peak in run_peak. 2, 3 and 4 share them.
declare -A run_peak
measure_requests() {
    local count=$1
    [ ! -s "$work/run.$count" ] || return 0
    local base=$work/crashmail$count packets=$work/packets$count template=$work/areas/requests$count
    echo "   (making $count requests: crashwrite, then crashmail TOSS)" >&2
    request_packets "$count" "$packets"
    crashmail_system "$base"
    repeat "$work/toss.$count" crashmail_toss "$base" "$packets"
    local stored
    stored=$(find "$base/netmail" -name '*.msg' | wc -l)
    [ "$stored" -ge "$count" ] ||
        die "crashmail stored $stored of $count requests (see $base/crashmail.log)"
    rm -rf "$template"
    mkdir -p "$work/areas"
    cp -a "$base/netmail" "$template"
    steady_state "$template"

    wexpost_runs "$work/run.$count" "$template" "$sys/wexpost.conf"
    run_peak[$count]=$(sort -n "$work/peaks" | tail -n 1 | cut -d' ' -f1)
    echo "   $count requests, last run: $(cat "$work/summary")"
    wexpost_runs "$work/runoff.$count" "$template" "$sys/flush-off.conf"
    if [ "$count" = "$REQUESTS" ]; then
        wexpost_runs "$work/runbusy.$count" "$template" "$sys/no-busy.conf"
        repeat "$work/fileops.$count" file_operations "$template"
        syscalls_of "$template" "$count" >"$work/calls.$count"
    fi
    rm -rf "$sys/netmail" "$base/inbound" "$packets"
}

# ---------------------------------------------------------------- measurements

declare -A get_peak  # MiB of the gateway get -> peak RSS (KiB)

measure_big_get() {
    echo "1. one gateway get of a $BIG_MB MiB random file, 60 KiB parts"
    local big=$sys/fido/pub/big.bin template t=$work/get
    [ -f "$big" ] || head -c "$((BIG_MB * 1048576))" /dev/urandom >"$big"
    template=$(gateway_get_area big '\pub\big.bin')

    wexpost_runs "$t.wexpost" "$template" "$sys/wexpost.conf"
    get_peak[$BIG_MB]=$(sort -n "$work/peaks" | tail -n 1 | cut -d' ' -f1)
    local written faults
    written=$(du -cb "$sys/netmail"/*.msg | tail -n 1 | cut -f 1)
    faults=$(median 2 <"$work/peaks")
    echo "   wexpost: $(cat "$work/summary")"
    echo "   area after the run: $written bytes; minor page faults of a run: $faults"
    wexpost_runs "$t.flushoff" "$template" "$sys/flush-off.conf"
    wexpost_runs "$t.nobusy" "$template" "$sys/no-busy.conf"
    local parts
    parts=$(grep -o '[0-9]* replies written' "$work/summary" | cut -d' ' -f1)
    syscalls_of "$template" "${parts:-1}" >"$t.calls"

    # uuencode | split: the same encoding into as many files, nothing flushed.
    local encoded
    encoded=$(uuencode "$big" big.bin | wc -c)
    repeat "$t.uuencode" uuencode_split "$big"
    local uu_files
    uu_files=$(ls "$work/split" | wc -l)

    # Plain files: a raw file as large as the encoded output, split alike.
    head -c "$encoded" /dev/urandom >"$work/plain.raw"
    repeat "$t.plain" split_plain ''
    repeat "$t.sync" split_plain 'sync'
    repeat "$t.fsync" split_plain 'sync "$2"/part*'
    # As a run commits: the parts made durable, each moved into another
    # directory, and made durable again.
    repeat "$t.moved" split_plain 'sync -f "$2"; mkdir "$2/area"; mv "$2"/part* "$2/area/"; sync -f "$2"'

    echo "   uuencode wrote $encoded bytes in $uu_files files of 61440 bytes"
    row "wexpost run, default flushing" "$t.wexpost"
    row "wexpost run, \"$FLUSH_OFF_LINE\"" "$t.flushoff"
    row "wexpost run, default flushing, no BusyFile" "$t.nobusy"
    row "uuencode | split -b 61440" "$t.uuencode"
    row "split -b 61440 of $encoded raw bytes" "$t.plain"
    row "same, then sync" "$t.sync"
    row "same, then sync FILES (fsync each)" "$t.fsync"
    row "same, then sync, each moved, sync" "$t.moved"

    printf '   system calls of the run (strace -c -f, flush off): %s a part of %s\n' \
        "$(cut -d' ' -f2 "$t.calls")" "$(cut -d' ' -f1 "$t.calls")"
    printf '     most frequent, a part: %s\n' "$(cut -d' ' -f4- "$t.calls")"

    local w off uu plain synced moved
    w=$(wall_of "$t.wexpost") off=$(wall_of "$t.flushoff") uu=$(wall_of "$t.uuencode")
    plain=$(wall_of "$t.plain") synced=$(wall_of "$t.sync") moved=$(wall_of "$t.moved")
    target "$BIG_MB MiB get, flush off: wexpost / plain split" "$(ratio "$off" "$plain")" "<=" 1.1
    target "$BIG_MB MiB get, default: wexpost / plain split then sync" \
        "$(ratio "$w" "$synced")" "<=" 1.1
    echo "   bound: plain split, sync, each moved, sync / plain split then sync $(ratio "$moved" "$synced") (the commit's two flushes)"
    target "$BIG_MB MiB get, default: wexpost / uuencode|split" "$(ratio "$w" "$uu")" "<=" 1
    echo "   bound: plain split, sync, each moved, sync / uuencode|split $(ratio "$moved" "$uu") (the same bytes made durable as a run commits them)"
    rm -rf "$work/split" "$work/plain.raw" "$sys/netmail"
}

uuencode_split() {  # uuencode_split FILE: one timed uuencode | split
    rm -rf "$work/split"
    mkdir "$work/split"
    sync
    timed "$work/ignored" bash -c 'uuencode "$1" big.bin | split -b "$3" - "$2/part"' _ \
        "$1" "$work/split" "$PART_BYTES"
}

split_plain() {  # split_plain FLUSH_COMMAND: one timed plain split, then FLUSH_COMMAND
    rm -rf "$work/split"
    mkdir "$work/split"
    sync
    timed "$work/ignored" bash -c 'split -b "$3" "$1" "$2/part"; '"$1" _ \
        "$work/plain.raw" "$work/split" "$PART_BYTES"
}

per_request() {  # per_request TIMES COUNT [COLUMN]: median microseconds per request
    if [ -s "$1" ]; then median "${3:-1}" <"$1" | awk -v n="$2" '{ printf "%.0f", $1 * 1e6 / n }'; else echo -; fi
}

measure_requests_vs_toss() {
    local n=$REQUESTS
    echo "2. an area of $n requests (status, help, missing get, 2 KB get; half direct, half gateway)"
    measure_requests "$n"
    row "wexpost run, default flushing" "$work/run.$n"
    row "wexpost run, \"$FLUSH_OFF_LINE\"" "$work/runoff.$n"
    row "wexpost run, default flushing, no BusyFile" "$work/runbusy.$n"
    row "crashmail TOSS of $n netmails" "$work/toss.$n"
    row "its file operations alone (perl)" "$work/fileops.$n"
    printf '   per request: wexpost %s us (cpu %s us), flush off %s us, file operations %s us, crashmail %s us\n' \
        "$(per_request "$work/run.$n" "$n")" "$(per_request "$work/run.$n" "$n" 2)" \
        "$(per_request "$work/runoff.$n" "$n")" "$(per_request "$work/fileops.$n" "$n")" \
        "$(per_request "$work/toss.$n" "$n")"
    printf '   system calls a request (strace -c -f, flush off): %s of %s in all\n' \
        "$(cut -d' ' -f2 "$work/calls.$n")" "$(cut -d' ' -f1 "$work/calls.$n")"
    printf '     most frequent, a request: %s\n' "$(cut -d' ' -f4- "$work/calls.$n")"
    local toss
    toss=$(wall_of "$work/toss.$n")
    target "$n requests, default: wexpost / crashmail TOSS" \
        "$(ratio "$(wall_of "$work/run.$n")" "$toss")" "<=" 1.5
    target "$n requests, flush off: wexpost / crashmail TOSS" \
        "$(ratio "$(wall_of "$work/runoff.$n")" "$toss")" "<=" 1.0
    echo "   bound: the file operations alone / crashmail TOSS $(ratio "$(wall_of "$work/fileops.$n")" "$toss")"
}

measure_scaling() {
    echo "3. scaling: microseconds per request against the smallest area (1.00 is linear)"
    local sizes=($SCALE_SIZES) n
    for n in "${sizes[@]}"; do measure_requests "$n"; done
    printf '   %9s %9s %8s %7s %8s %8s %7s %9s %8s\n' requests "wall s" "us/req" growth \
        "cpu s" "us/req" growth "off us" "toss s"
    local first=${sizes[0]} last=${sizes[-1]} us0 cpu0
    us0=$(per_request "$work/run.$first" "$first")
    cpu0=$(per_request "$work/run.$first" "$first" 2)
    for n in "${sizes[@]}"; do
        local us cpu
        us=$(per_request "$work/run.$n" "$n")
        cpu=$(per_request "$work/run.$n" "$n" 2)
        printf '   %9d %9.2f %8s %7s %8.2f %8s %7s %9s %8.3f\n' "$n" "$(wall_of "$work/run.$n")" \
            "$us" "$(ratio "$us" "$us0")" "$(median 2 <"$work/run.$n")" "$cpu" \
            "$(ratio "$cpu" "$cpu0")" "$(per_request "$work/runoff.$n" "$n")" \
            "$(wall_of "$work/toss.$n")"
    done
    # Wall-clock time includes the waits for the disk, CPU time shows the
    # work that grows with the area alone.
    target "scaling, default: wall us per request at $last / at $first" \
        "$(ratio "$(per_request "$work/run.$last" "$last")" "$us0")" "<=" 1.25
    target "scaling, default: cpu us per request at $last / at $first" \
        "$(ratio "$(per_request "$work/run.$last" "$last" 2)" "$cpu0")" "<=" 1.25
}

measure_memory() {
    echo "4. peak memory of wexpost run (GNU time %M)"
    local mb
    for mb in $MEMORY_MB; do
        if [ -z "${get_peak[$mb]:-}" ]; then
            local file=$sys/fido/pub/get$mb.bin template
            [ -f "$file" ] || head -c "$((mb * 1048576))" /dev/urandom >"$file"
            template=$(gateway_get_area "get$mb" "\\pub\\get$mb.bin")
            : >"$work/peaks"
            wexpost_run "$work/peaks" "$template" "$sys/wexpost.conf" >/dev/null
            get_peak[$mb]=$(tail -n 1 "$work/peaks" | cut -d' ' -f1)
            rm -rf "$sys/netmail" "$file"
        fi
        printf '   %-44s %9d KiB\n' "gateway get of $mb MiB" "${get_peak[$mb]}"
    done
    local n
    for n in $SCALE_SIZES; do
        measure_requests "$n"
        printf '   %-44s %9d KiB\n' "area of $n requests" "${run_peak[$n]}"
    done
    local gets=($MEMORY_MB) areas=($SCALE_SIZES)
    target "memory: get of ${gets[-1]} MiB / get of ${gets[0]} MiB" \
        "$(ratio "${get_peak[${gets[-1]}]}" "${get_peak[${gets[0]}]}")" "<=" 1.1
    target "memory: area of ${areas[-1]} / area of ${areas[0]} requests" \
        "$(ratio "${run_peak[${areas[-1]}]}" "${run_peak[${areas[0]}]}")" "<=" 1.1
}

# callgrind_run NAME AREA [OPTIONS...]: the instructions of a whole run under
# callgrind (with OPTIONS, those that it collects).
callgrind_run() {
    local name=$1 area=$2
    shift 2
    fresh_copy "$area" "$sys/netmail"
    (cd "$sys" && valgrind --tool=callgrind "$@" --callgrind-out-file="$work/cg.$name" \
        "$WEXPOST" -c wexpost.conf run --plugin "$WEXPOST_PLUGIN" >"$work/out" 2>"$work/err") ||
        { cat "$work/err" >&2; die "callgrind run $name failed"; }
    awk '/^(summary|totals):/ { print $2; exit }' "$work/cg.$name"
}

measure_instructions() {
    echo "5. instructions per input byte under callgrind ($CALLGRIND_MB MiB get)"
    local file=$sys/fido/pub/cg.bin bytes small_bytes
    [ -f "$file" ] || head -c "$((CALLGRIND_MB * 1048576))" /dev/urandom >"$file"
    bytes=$(stat -c %s "$file")
    small_bytes=$(stat -c %s "$sys/fido/pub/small.txt")
    local big_area tiny_area
    big_area=$(gateway_get_area cg '\pub\cg.bin')
    tiny_area=$(gateway_get_area tiny '\pub\small.txt')

    # The encoder: everything that encodePart calls, reading the file included.
    local encoder_ir big_ir tiny_ir uu_ir
    encoder_ir=$(callgrind_run encoder "$big_area" '--toggle-collect=wexpost::encodePart(*')
    big_ir=$(callgrind_run big "$big_area")
    tiny_ir=$(callgrind_run tiny "$tiny_area")
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.uuencode" \
        uuencode "$file" cg.bin >/dev/null 2>"$work/err"
    uu_ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/cg.uuencode")

    local encoder whole uu
    encoder=$(awk -v a="$encoder_ir" -v n="$bytes" 'BEGIN { if (a > 0) printf "%.2f", a / n; else print "-" }')
    whole=$(awk -v a="$big_ir" -v b="$tiny_ir" -v n="$bytes" -v m="$small_bytes" \
        'BEGIN { printf "%.2f", (a - b) / (n - m) }')
    uu=$(awk -v a="$uu_ir" -v n="$bytes" 'BEGIN { printf "%.2f", a / n }')
    [ "$encoder" != - ] || echo "   (no instructions under encodePart: a plug-in without symbols?)"
    printf '   %-48s %8s instructions/byte  (%s over %s bytes)\n' "wexpost's encoder (encodePart)" \
        "$encoder" "$encoder_ir" "$bytes"
    printf '   %-48s %8s instructions/byte  (%s - %s)\n' "wexpost run (minus a run with a 2 KB get)" \
        "$whole" "$big_ir" "$tiny_ir"
    printf '   %-48s %8s instructions/byte  (%s)\n' "GNU uuencode (the whole program)" "$uu" "$uu_ir"
    printf '   encoder / uuencode %s, whole run / uuencode %s\n' "$(ratio "$encoder" "$uu")" \
        "$(ratio "$whole" "$uu")"
    if command -v callgrind_annotate >/dev/null; then
        echo "   the whole run's costliest functions (self):"
        callgrind_annotate "$work/cg.big" 2>/dev/null |
            awk '/file:function/ { f = 1; getline; next }
                 f && NF && k++ < 6 { print "     " substr($0, 1, 110) }'
    fi
    target "encoder: instructions per input byte" "$encoder" "<=" 3
    rm -rf "$file" "$sys/netmail"
}

measure_micro() {
    echo "6. micro-benchmarks (bench/*.cpp)"
    if [ -z "$bench_program" ] || [ ! -x "$bench_program" ]; then
        echo "   skipped: they run only from a build of this script (no WEXPOST given)"
        return 0
    fi
    "$bench_program" --benchmark_min_time=0.5 2>/dev/null | sed -n '/^-/,$p' | tee "$work/micro.txt" |
        sed 's/^/   /'
    # A find over 100,000 files against a get by bare name (CPU times of
    # whole mails, listing_bench.cpp): within ten times is "the same order".
    local find get
    find=$(awk '$1 == "FindRareWord" { print $4 }' "$work/micro.txt")
    get=$(awk '$1 == "GetByName" { print $4 }' "$work/micro.txt")
    target "find over 100,000 files, times a get by name (CPU)" \
        "$(awk -v f="${find:-0}" -v g="${get:-0}" 'BEGIN { if (f > 0 && g > 0) printf "%.1f", f / g; else print "-" }')" "<=" 10
}

# ---------------------------------------------------------------- main

main() {
    [ -x "$GNU_TIME" ] || die "$GNU_TIME is missing: run scripts/install-deps.sh (Debian package time)"
    need perl perl-base
    case " $ONLY " in *" 1 "* | *" 5 "*) need uuencode sharutils ;; esac
    case " $ONLY " in *" 2 "* | *" 3 "* | *" 4 "*) need crashmail crashmail; need crashwrite crashmail ;; esac
    case " $ONLY " in *" 5 "*) need valgrind valgrind ;; esac

    if [ -z "$work" ]; then
        work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-bench.XXXXXX")
        [ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
    fi
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
    programs

    echo "wexpost benchmark: $("$WEXPOST" --version | head -n 1), up to $RUNS runs a figure, in $work"
    echo "   $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "   disk: $(df -hT "$work" | awk 'NR == 2 { print $2 " on " $1 }')"
    make_system
    local m
    for m in $ONLY; do
        case $m in
        1) measure_big_get ;;
        2) measure_requests_vs_toss ;;
        3) measure_scaling ;;
        4) measure_memory ;;
        5) measure_instructions ;;
        6) measure_micro ;;
        *) die "no measurement $m" ;;
        esac
    done
    if [ ${#verdicts[@]} -gt 0 ]; then
        echo "targets:"
        printf '   %s\n' "${verdicts[@]}"
    fi
}

main
