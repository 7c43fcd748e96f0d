# shellcheck shell=bash
# crashmail systems for the shell tests of the host program; sourced, not run.
# Needs $work (a fresh directory) and fail() (check_helpers.sh).

run() {  # run DESCRIPTION COMMAND...: the command must succeed; its output in $work/out
    local what=$1; shift
    "$@" >"$work/out" 2>&1 || { fail "$what failed:"; sed 's/^/    /' "$work/out"; }
}

# A crashmail system: its configuration in $work/$1, its directories below it.
crashmail_system() {  # crashmail_system NAME AKA...
    local name=$1; shift
    local base=$work/$name
    mkdir -p "$base"/{inbound,outbound,tmp,netmail,bad}
    {
        echo "SYSOP \"Sysop\""
        echo "LOGFILE \"$base/crashmail.log\""
        echo "LOGLEVEL 5"
        echo "DUPEFILE \"$base/dupes\" 200"
        echo "DUPEMODE BAD"
        echo "DEFAULTZONE 2"
        echo "INBOUND \"$base/inbound\""
        echo "OUTBOUND \"$base/outbound\""
        echo "TEMPDIR \"$base/tmp\""
        echo "CREATEPKTDIR \"$base/tmp\""
        echo "PACKETDIR \"$base/outbound\""
        echo "STATSFILE \"$base/stats\""
        echo "FORCEINTL"
        echo "MSG_HIGHWATER"
        echo "FILEATTACH \"*:*/*.*\""
        for aka in "$@"; do
            echo "AKA $aka"
            echo "DOMAIN \"FidoNet\""
        done
        echo "ROUTE \"*:*/*.*\" \"*:*/*.0\" $1"
        echo "NETMAIL \"NETMAIL\" $1 MSG \"$base/netmail\""
        echo "AREA \"BAD\" $1 MSG \"$base/bad\""
    } >"$base/crashmail.prefs"
}

# Lets a crashmail system scan a copy of a netmail area: it must succeed
# and export as many messages as expected.
crashmail_scan_area() {  # crashmail_scan_area AREA NAME EXPORTED DESCRIPTION
    local base=$work/$2
    rm -rf "$base"
    crashmail_system "$2" 2:240/1.0
    rm -rf "$base/netmail"
    cp -a "$1" "$base/netmail"
    if ! crashmail SETTINGS "$base/crashmail.prefs" SCAN >"$base/out" 2>&1; then
        fail "$4: crashmail SCAN failed:"
        sed 's/^/    /' "$base/out"
        return
    fi
    expect_in "$base/crashmail.log" "$3 messages exported" "$4: crashmail exports every reply"
}

# The robot on crashmail system NAME at ADDRESS: its configuration in
# $work/wexpost.conf, a copy of the demo's served tree in $work/fido, and
# requests through the gateway 2:240/99 answered.
robot_system() {  # robot_system NAME ADDRESS DEMO_DIR
    cp -r "$3/fido" "$work/fido"
    cat >"$work/wexpost.conf" <<CONF
NetmailArea $1/netmail
Address $2
LogFile wexpost.log
BusyFile $1/crashmail.prefs.busy
Drive c fido
WexPost Permission c:\\wexpost\\wexpost.prm
WexPost help c:\\wexpost\\wexpost.hlp
WexPost maxfiles c:\\filebase\\files.idx
WexPost areadat c:\\filebase\\area.dat
WexPost gateway 2:240/99
CONF
}
