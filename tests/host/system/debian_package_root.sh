#!/usr/bin/env bash
# The Debian package on a scratch root; run by debian_package.sh inside a
# mount namespace of its own (unshare --mount), with $work (a fresh
# directory), $deb (the package) and $source_dir set. Everything it changes
# lies in the overlay's upper layer below $work; the system is untouched.
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

: "${work:?the directory of the test}" "${deb:?the package}" "${source_dir:?the source tree}"
root=$work/root
mkdir -p "$root" "$work/upper" "$work/overlay-work"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
    { echo "FAIL: no overlay of / can be mounted here"; exit 1; }
mountpoint -q "$root" || { echo "FAIL: $root is no mount"; exit 1; }
for fs in proc sys dev; do mount --rbind "/$fs" "$root/$fs"; done
# A fresh /run: no systemd and no bus of the system can be reached from the
# scratch root.
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
in_root() { chroot "$root" "$@"; }
run() {  # run DESCRIPTION COMMAND...: must succeed
    local what=$1; shift
    "$@" >"$work/out" 2>&1 || { fail "$what:"; sed 's/^/    /' "$work/out"; }
}
quiet() {  # quiet DESCRIPTION COMMAND...: must succeed and print nothing
    local what=$1; shift
    "$@" >"$work/out" 2>&1
    local status=$?
    if [ "$status" -ne 0 ]; then
        fail "$what (exit status $status):"; sed 's/^/    /' "$work/out"
    elif [ -s "$work/out" ]; then
        fail "$what prints nothing on success:"; sed 's/^/    /' "$work/out"
    fi
}

# --- a root as a fresh Debian system with crashmail: no wexpost, no FidoNet
# user, none of its directories (binkd's package, where installed, made them)
in_root dpkg --purge wexpost >/dev/null 2>&1
in_root userdel -f ftn >/dev/null 2>&1
in_root groupdel ftn >/dev/null 2>&1
rm -rf "$root"/var/spool/ftn "$root"/var/log/ftn "$root"/var/lib/wexpost "$root"/etc/crashmail \
    "$root"/srv/ftn "$root"/etc/wexpost "$root"/etc/wexpost.conf
# man-db's index is not rebuilt after every package in the scratch root.
rm -f "$root/var/lib/man-db/auto-update"

# --- installed as a sysop installs it
cp "$deb" "$root/tmp/"
run "apt install" in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends -o DPkg::Lock::Timeout=300 "/tmp/$(basename "$deb")"
in_root dpkg -L wexpost >"$work/listed"
for path in /usr/bin/wexpost /usr/lib/wexpost/wexp32.so /usr/share/man/man1/wexpost.1.gz \
    /usr/share/doc/wexpost/copyright /usr/share/doc/wexpost/changelog.gz \
    /usr/share/doc/wexpost/examples/crashmail.prefs /usr/lib/systemd/system/wexpost.service \
    /usr/lib/systemd/system/wexpost.timer /etc/wexpost.conf /etc/logrotate.d/wexpost; do
    grep -qx "$path" "$work/listed" || fail "the package installs $path"
done
file -L "$root/usr/bin/wexpost" "$root/usr/lib/wexpost/wexp32.so" >"$work/file"
if grep -q 'not stripped' "$work/file"; then fail "installed binaries carry debug information"; cat "$work/file"; fi
in_root getent passwd ftn >"$work/user" || fail "the package makes the FidoNet user ftn"
IFS=: read -r _ _ uid _ _ home shell <"$work/user"
[ "${uid:-1000}" -lt 1000 ] || fail "ftn is a system user (uid $uid)"
[ "$home" = /var/spool/ftn ] || fail "ftn's home is /var/spool/ftn, not $home"
[ "$shell" = /usr/sbin/nologin ] || fail "ftn logs in nowhere (shell $shell)"
for owned in "/var/log/ftn ftn adm 2750" "/var/lib/wexpost ftn ftn 755"; do
    read -r dir user group mode <<<"$owned"
    [ "$(in_root stat -c '%U %G %a' "$dir" 2>&1)" = "$user $group $mode" ] ||
        fail "$dir: $(in_root stat -c '%U %G %a' "$dir" 2>&1), not $user $group $mode"
done
gzip -dc "$root/usr/share/man/man1/wexpost.1.gz" >"$work/manual"
expect_in "$work/manual" "/etc/wexpost.conf" "the manual names the configuration of the package"
[ -z "$(in_root find /etc/systemd/system -name 'wexpost*')" ] ||
    fail "the timer is not enabled before the sysop enables it"

# --- the units
units="/usr/lib/systemd/system/wexpost.service /usr/lib/systemd/system/wexpost.timer"
# shellcheck disable=SC2086
run "systemd-analyze verify on the units" in_root systemd-analyze verify $units
[ ! -s "$work/out" ] || { fail "systemd-analyze verify finds nothing to say:"; sed 's/^/    /' "$work/out"; }
in_root systemd-analyze security --offline=true /usr/lib/systemd/system/wexpost.service \
    >"$work/security" 2>&1
exposure=$(sed -n 's/.*Overall exposure level for wexpost.service: \([0-9.]*\) \(.*\)/\1 \2/p' \
    "$work/security")
echo "systemd-analyze security: $exposure"
awk -v e="${exposure%% *}" 'BEGIN { exit !(e != "" && e <= 4.0) }' ||
    { fail "the service's exposure is at most 4.0:"; cat "$work/security"; }

# --- the setup recipe of docs/running.md, as it stands
block() {  # block NAME FILE: the lines of the fenced block between the NAME markers
    sed -n "/^<!-- $1: begin -->\$/,/^<!-- $1: end -->\$/p" "$2" | sed '1,2d;$d' | sed '$d'
}
block setup "$source_dir/docs/running.md" >"$root/tmp/recipe.sh"
[ -s "$root/tmp/recipe.sh" ] || fail "docs/running.md holds the setup recipe between its markers"
# The manual page gives the same recipe.
sed -n '/^\.\\" setup: begin$/,/^\.\\" setup: end$/p' "$work/manual" | sed '1d;$d' |
    sed 's/\\-/-/g; s/\\e/\\/g' >"$work/manual-recipe"
diff -u "$root/tmp/recipe.sh" "$work/manual-recipe" >"$work/diff" ||
    { fail "the manual page's setup recipe is that of docs/running.md:"; cat "$work/diff"; }
# A file to serve where the example areas lie; and the sysop's editing, by
# sudoedit: a line in each file it is given, in the file's comment style.
mkdir -p "$root/srv/ftn/files/pub/public"
echo "the readme" >"$root/srv/ftn/files/pub/public/readme.txt"
cat >"$root/tmp/sysop-edits" <<'EDITOR'
#!/bin/sh
for file; do
    case $file in
        *.prefs) echo "; the sysop was here" >>"$file" ;;
        *) echo "# the sysop was here" >>"$file" ;;
    esac
done
EDITOR
chmod +x "$root/tmp/sysop-edits"
# Line by line, in a root shell; the last line starts the timer, which only
# a running systemd can do: its enabling must succeed, its start fail for
# that reason alone.
in_root env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root SUDO_EDITOR=/tmp/sysop-edits \
    bash -e -x /tmp/recipe.sh >"$work/recipe.out" 2>&1
status=$?
last=$(grep '^+ ' "$work/recipe.out" | tail -n 1)
if [ "$status" -ne 0 ] && ! { [ "$last" = "+ sudo systemctl enable --now wexpost.timer" ] &&
    grep -q 'not been booted with systemd' "$work/recipe.out"; }; then
    fail "the setup recipe runs as it stands:"; sed 's/^/    /' "$work/recipe.out"
fi
expect_in "$work/recipe.out" "no problems found" "wexpost check passes after the recipe"
# (systemctl names the unit by /lib, which merged /usr makes the same.)
case $(readlink "$root/etc/systemd/system/timers.target.wants/wexpost.timer") in
    /usr/lib/systemd/system/wexpost.timer | /lib/systemd/system/wexpost.timer) ;;
    *) fail "the recipe enables the timer" ;;
esac
for edited in /etc/crashmail/crashmail.prefs /etc/wexpost.conf /etc/wexpost/wexpost.prm \
    /etc/wexpost/areas.txt; do
    tail -n 1 "$root$edited" | grep -q "the sysop was here" || fail "sudoedit gave the sysop $edited"
done
[ "$(in_root stat -c %U /var/lib/wexpost/files.idx 2>&1)" = ftn ] ||
    fail "the index is the FidoNet user's"

# --- a request through crashmail, answered by one cycle of the service
request() {  # request NAME NODE BODY: a packet from NAME at NODE in binkd's inbound, as ftn
    printf '%s\r' "$3" >"$root/tmp/body"
    in_root setpriv --reuid=ftn --regid=ftn --init-groups crashwrite DIR /var/spool/ftn/inb \
        FROMNAME "$1" FROMADDR "$2" TONAME wexpost TOADDR 2:240/1 SUBJECT files \
        TEXT /tmp/body >"$work/out" 2>&1 || { fail "crashwrite:"; cat "$work/out"; }
}
answered() {  # answered NAME NODE DESCRIPTION: the robot answered, crashmail exported
    expect_in "$root/var/log/ftn/wexpost.log" "request from $1, $2 -> done" "$3: answered"
    in_root setpriv --reuid=ftn --regid=ftn --init-groups wexpost list >"$work/list" 2>&1
    grep -F -- "-> $1 ($2)" "$work/list" | grep -q 'Snt' ||
        { fail "$3: crashmail exported the reply"; sed 's/^/    /' "$work/list"; }
}
service_value() {  # service_value KEY: the value of KEY= in the installed service
    sed -n "s/^$1=//p" "$root/usr/lib/systemd/system/wexpost.service" | tail -n 1
}
user=$(service_value User)
group=$(service_value Group)
command=$(service_value ExecStart)
directory=$(service_value WorkingDirectory)
umask_value=$(service_value UMask)
# ReadWritePaths=-/a -/b: "-" lets a path be missing.
read -r -a writable <<<"$(service_value ReadWritePaths | sed 's/\(^\| \)-/\1/g')"
home=$(in_root getent passwd "$user" | cut -d: -f6)
shell=$(in_root getent passwd "$user" | cut -d: -f7)
# systemd's environment for a service with User=; the command split into
# words, no shell; the system read-only but for ReadWritePaths, a private
# /tmp, no network, no privileges to gain.
cat >"$work/as-the-service.sh" <<SERVICE
set -e
for path in ${writable[*]}; do
    [ -d "$root\$path" ] && mount --bind "$root\$path" "$root\$path"
done
mount -o remount,bind,ro "$root"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/var/tmp"
umask ${umask_value:-0022}
exec chroot "$root" setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs \
    --inh-caps=-all --bounding-set=-all -- env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$home" USER="$user" LOGNAME="$user" SHELL="$shell" \
    sh -c 'cd "\$1" && shift && exec "\$@"' - "${directory:-/}" $command
SERVICE
request "Jane Node" 2:240/500.0 "get readme.txt"
quiet "one cycle as the service runs it" unshare --mount --net --propagation private \
    bash "$work/as-the-service.sh"
answered "Jane Node" 2:240/500.0 "a request of the service's cycle"
expect_in "$root/var/log/ftn/wexpost.log" "readme.txt -> attached" "the file attached"
grep -rqx /srv/ftn/files/pub/public/readme.txt "$root/var/spool/ftn/outb/"*.?lo 2>/dev/null ||
    fail "the file is listed in the requester's flow file"
expect_in "$root/var/log/ftn/wexpost.log" "WEXP  toss: " "the toss's output in the log"

# --- the log rotated; another request, answered by the cron line as written
run "logrotate" in_root logrotate -f -s /tmp/logrotate.state /etc/logrotate.d/wexpost
block cron "$source_dir/docs/running.md" >"$work/cron"
[ "$(wc -l <"$work/cron")" -eq 1 ] || fail "docs/running.md gives one cron line"
cron_command=$(cut -d' ' -f6- "$work/cron" | sed 's/^ *//')
request "Joe Node" 2:240/501.0 "help"
# As cron runs a line: /bin/sh -c, in the user's home, with cron's PATH.
quiet "the documented cron line, as cron runs it" in_root setpriv --reuid="$user" \
    --regid="$group" --init-groups -- env -i SHELL=/bin/sh PATH=/usr/bin:/bin HOME="$home" \
    LOGNAME="$user" sh -c 'cd "$HOME" && exec /bin/sh -c "$1"' - "$cron_command"
answered "Joe Node" 2:240/501.0 "a request of the cron line's cycle"
run "logrotate" in_root logrotate -f -s /tmp/logrotate.state /etc/logrotate.d/wexpost
ls "$root/var/log/ftn" >"$work/logs"
expect_in "$work/logs" "wexpost.log.2.gz" "the older log compressed"
expect_in "$work/logs" "wexpost.log.1" "the newest old log"
block stats "$source_dir/docs/running.md" | grep zcat >"$work/stats-line"
in_root bash -c "$(cat "$work/stats-line")" >"$work/stats" 2>&1 ||
    { fail "the documented stats line"; cat "$work/stats"; }
expect_in "$work/stats" "2 request mails from 2 requesters" "the stats line reads every rotated log"

# --- removed: the configuration stays; purged: nothing the package made
run "apt remove" in_root apt-get remove -y -q -o DPkg::Lock::Timeout=300 wexpost
[ ! -e "$root/usr/bin/wexpost" ] || fail "apt remove removes the program"
[ -f "$root/etc/wexpost.conf" ] || fail "apt remove keeps the configuration"
run "apt purge" in_root apt-get purge -y -q -o DPkg::Lock::Timeout=300 wexpost
case $(in_root dpkg-query -W -f='${db:Status-Abbrev}' wexpost 2>/dev/null) in
    "" | un* | pn*) ;;
    *) fail "dpkg still knows wexpost: $(in_root dpkg -l wexpost | tail -n 1)" ;;
esac
# Every file of the package, and its own directories (those named after it).
while read -r path; do
    if [ -e "$root$path" ] && { [ ! -d "$root$path" ] || [[ $path == *wexpost* ]]; }; then
        fail "left behind: $path"
    fi
done <"$work/listed"
for made in /etc/wexpost /etc/wexpost.conf /etc/logrotate.d/wexpost /var/lib/wexpost \
    /etc/systemd/system/timers.target.wants/wexpost.timer; do
    [ -e "$root$made" ] || [ -L "$root$made" ] && fail "left behind: $made"
done
compgen -G "$root/var/log/ftn/wexpost*" >/dev/null && fail "left behind: the robot's logs"
# The sysop's stay.
for kept in /var/spool/ftn/netmail/2.msg /etc/crashmail/crashmail.prefs \
    /srv/ftn/files/pub/public/readme.txt /var/log/ftn/crashmail.log; do
    [ -e "$root$kept" ] || fail "apt purge keeps the sysop's $kept"
done

[ "$failures" -eq 0 ] || { echo "$failures checks failed on the scratch root"; exit 1; }
exit 0
