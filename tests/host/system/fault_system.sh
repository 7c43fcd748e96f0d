# shellcheck shell=bash
# The system the fault tests of the host program work on; sourced, not run.
# It needs $wexpost (the program), $demo (examples/demo) and $work (a fresh
# directory); it provides:
#
#   make_fault_system          the demo system in $work/sys and, in
#                              $work/template, an area of requests as the
#                              tosser leaves them
#   fault_config FILE OPTIONS  a configuration for that system; OPTIONS may
#                              name killorig (requests deleted once answered),
#                              flushoff (Flush off) and outbound (attached
#                              files listed in flow files of $work/sys/outbound)
#   fresh_area                 $work/sys/netmail becomes a copy of the template
#   run_wexpost CONFIG [VAR=VALUE...]  wexpost run with those variables; its
#                              exit status, its output in $work/out and $work/err
#   area_summary FILE          the area as `wexpost list` shows it, without the
#                              numbers, sorted: what must come out of every
#                              run alike, whatever the numbering
#   check_leftovers DESCRIPTION  no file in the area but N.msg, the record and
#                              the empty stage directory
#   check_decodes DESCRIPTION  each gateway requester's parts decode into the
#                              file byte for byte (sed | uudecode, then cmp: a
#                              part missing, doubled or cut short shows)
#   check_all_or_nothing DESCRIPTION  each request is either answered whole
#                              and marked, or unanswered and unmarked
#
# The requests: two through the gateway (joe: parts of 10k, help and status;
# ann: parts of 6k), two direct (Jane at a point, a file attach by bare name;
# Nick at a node: a missing file and an attach), one refused (Mallory in
# zone 1), a netmail to the sysop (handed over, not a request) and one in
# transit (never handed over).

make_fault_system() {
    local sys=$work/sys
    mkdir -p "$sys"
    cp -r "$demo/fido" "$sys/fido"
    mkdir "$sys/netmail"
    fault_config "$sys/post.conf"
    post() { "$wexpost" -c "$sys/post.conf" post "$@" >/dev/null || fail "post $*"; }
    printf 'size 10k\nget \\pub\\demo.bin\nhelp\nstatus\n---\n' |
        post --from UUCP --from-address 2:240/99 --subject joe --reply-addr joe@example.com \
            --reply-to "2:240/99 UUCP"
    printf 'get manual.txt\n---\n' | post --from "Jane Point" --from-address 2:240/500.3 --subject jane
    printf 'size 6k\nget \\pub\\demo.bin\n---\n' |
        post --from UUCP --from-address 2:240/99 --subject ann --reply-addr ann@example.com \
            --reply-to "2:240/99 UUCP"
    printf 'Hello sysop,\nall is well.\n' | post --from "Old Friend" --from-address 2:240/500 \
        --to Sysop --subject "hello"
    printf 'help\n---\n' | post --from Mallory --from-address 1:100/200 --subject mallory
    printf 'transit\n' | post --from "Someone" --from-address 2:240/500 --to "Other" \
        --to-address 2:240/5 --subject "passing through"
    printf 'get nothing.zip\nget demo.bin\n---\n' |
        post --from "Nick Node" --from-address 2:240/500 --subject nick
    mv "$sys/netmail" "$work/template"
    mkdir "$sys/netmail"
}

fault_config() {  # fault_config FILE [killorig] [flushoff] [outbound]
    local file=$1; shift
    {
        echo "NetmailArea netmail"
        echo "Address 2:240/1"
        echo "LogFile wexpost.log"
        echo "BusyFile crashmail.prefs.busy"
        echo "Drive c fido"
        echo 'WexPost Permission c:\wexpost\wexpost.prm'
        echo 'WexPost help c:\wexpost\wexpost.hlp'
        echo 'WexPost maxfiles c:\filebase\files.idx'
        echo 'WexPost areadat c:\filebase\area.dat'
        echo "WexPost gateway 2:240/99"
        for option in "$@"; do
            case $option in
                killorig) echo "WexPost KillOrig yes" ;;
                flushoff) echo "Flush off" ;;
                outbound) echo "Outbound outbound" ;;
            esac
        done
    } >"$file"
}

fresh_area() {
    rm -rf "$work/sys/netmail"
    cp -a "$work/template" "$work/sys/netmail"
}

run_wexpost() {  # run_wexpost CONFIG [VAR=VALUE...]
    local config=$1; shift
    # (In a subshell: a run that is killed on purpose is not reported.)
    (
        env "$@" "$wexpost" -c "$config" run -v >"$work/out" 2>"$work/err"
        exit $?
    ) 2>/dev/null
}

area_summary() {  # area_summary FILE
    "$wexpost" -c "$work/sys/post.conf" list >"$work/list" 2>&1 || fail "wexpost list"
    cut -c7- "$work/list" | sort >"$1"
}

check_leftovers() {  # check_leftovers DESCRIPTION
    local extra
    extra=$(cd "$work/sys/netmail" && find . -mindepth 1 \
        ! -regex '\./[1-9][0-9]*\.msg' ! -name wexpost.handled ! -name wexpost.msgid \
        ! -path ./.wexpost ! -path ./.wexpost/stage | sort)
    [ -z "$extra" ] || fail "$1: left in the area: $(echo $extra)"
    [ ! -e "$work/sys/crashmail.prefs.busy" ] || fail "$1: the busy file is left"
}

# The texts of stored messages, one after the other, lines ended by line feeds.
message_texts() {  # message_texts FILE...
    perl -e 'for my $file (@ARGV) {
        open(my $in, "<:raw", $file) or die "$file: $!";
        local $/; my $text = substr(<$in>, 190); $text =~ s/\0.*//s; $text =~ tr/\r/\n/;
        print $text }' "$@"
}

check_decodes() {  # check_decodes DESCRIPTION
    local total number
    for total in 4 6; do
        # This requester's parts (their subjects end "/<total>"), in part order.
        local parts=()
        for number in $(sed -n "s|^ *\([0-9]*\) .*: file demo\.bin part \([0-9]*\)/$total\$|\2 \1|p" \
            "$work/list" | sort -n | cut -d' ' -f2); do
            parts+=("$work/sys/netmail/$number.msg")
        done
        if [ "${#parts[@]}" -ne "$total" ]; then
            fail "$1: ${#parts[@]} parts of $total"
            continue
        fi
        rm -f "$work/decoded"
        message_texts "${parts[@]}" | sed -n '/^wexpost-begin$/,/^wexpost-end$/{/^wexpost-/d;p}' |
            uudecode -o "$work/decoded" 2>/dev/null
        cmp -s "$work/decoded" "$demo/fido/pub/demo.bin" ||
            fail "$1: the $total parts do not decode into demo.bin"
    done
}

# Each request (by its subject), the text its replies are listed with, and how
# many there are.
fault_requests=(
    "joe|-> UUCP \(2:240/99\.0\): (file demo\.bin part [0-9]/4|your help request|your status request)\$|6"
    "jane|-> Jane Point \(2:240/500\.3\): |1"
    "ann|-> UUCP \(2:240/99\.0\): file demo\.bin part [0-9]/6\$|6"
    "mallory|-> Mallory \(1:100/200\.0\): |1"
    "nick|-> Nick Node \(2:240/500\.0\): |2"
)

check_all_or_nothing() {  # check_all_or_nothing DESCRIPTION
    local entry subject pattern want got marked
    for entry in "${fault_requests[@]}"; do
        subject=${entry%%|*}
        want=${entry##*|}
        pattern=${entry#*|}
        pattern=${pattern%|*}
        got=$(grep -cE -- "$pattern" "$work/list")
        if grep -qE -- "\[[^]]*Rcv[^]]*\] .* -> wexpost \(2:240/1\.0\): $subject\$" "$work/list"; then
            marked=yes
        else
            marked=no
        fi
        if ! { [ "$got" -eq 0 ] && [ "$marked" = no ]; } &&
            ! { [ "$got" -eq "$want" ] && [ "$marked" = yes ]; }; then
            fail "$1: request $subject has $got of $want replies and marked=$marked"
        fi
    done
    grep -qE -- '\[Pvt Snt\] Old Friend .*: hello$' "$work/list" ||
        fail "$1: the sysop's netmail changed"
}
