#!/usr/bin/env bash
# The Debian package as a sysop meets it: cpack builds it from the build
# tree, apt installs it, the installed examples are copied and adjusted as
# the manual says, wexpost check passes on them and a run is quiet; then apt
# removes the package and nothing of it is left.
#
# Usage: debian_package.sh BUILD_DIR
# Skipped (77) unless run as root with apt, dpkg-deb, dpkg-shlibdeps and
# file at hand, or when a wexpost package is installed already.
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

build=$1
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg dpkg-deb dpkg-shlibdeps file cpack; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: apt dpkg-dev file cmake)"
done
dpkg-query -W -f='${Status}' wexpost 2>/dev/null | grep -q 'install ok installed' &&
    skip "a wexpost package is installed on this system already; it is left alone"

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-deb.XXXXXX")
installed=no
cleanup() {
    [ "$installed" = yes ] && apt-get remove --purge -y -qq -o DPkg::Lock::Timeout=300 wexpost >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# --- the package
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(ls "$work"/package/wexpost_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no wexpost_*.deb from cpack"; ls -R "$work/package"; exit 1; }
dpkg-deb -f "$deb" Depends >"$work/depends"
expect_in "$work/depends" "libc6" "the package depends on the C library"
expect_in "$work/depends" "libstdc++6" "the package depends on the C++ library"

# --- installed as a sysop installs it
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; echo "FAIL: apt install"; exit 1; }
installed=yes
dpkg -L wexpost >"$work/listed"
expect_in "$work/listed" "/usr/bin/wexpost" "the program"
expect_in "$work/listed" "/wexpost/wexp32.so" "the plug-in"
expect_in "$work/listed" "/usr/share/doc/wexpost/examples/wexpost.conf" "the sample configuration"
expect_in "$work/listed" "/usr/share/man/man1/wexpost.1" "the manual page"
file -L /usr/bin/wexpost "$(grep '/wexp32.so$' "$work/listed")" >"$work/file"
if grep -q 'not stripped' "$work/file"; then fail "installed binaries carry debug information"; cat "$work/file"; fi
expect_in /usr/share/man/man1/wexpost.1 "/etc/wexpost.conf" "the manual names the configuration of the package"
wexpost --help >"$work/help"
expect_in "$work/help" "(default: /etc/wexpost.conf)" "the program reads the configuration of the package"

# --- the examples, copied and adjusted as the manual says
etc=$work/etc
mkdir -p "$etc/wexpost" "$work/netmail" "$work/log" "$work/files/pub/public" "$work/lib" "$work/outb"
cp /usr/share/doc/wexpost/examples/wexpost.conf "$etc/"
cp /usr/share/doc/wexpost/examples/{wexpost.prm,wexpost.hlp,areas.txt} "$etc/wexpost/"
sed -i -e "s|^NetmailArea .*|NetmailArea $work/netmail|" -e "s|^LogFile .*|LogFile $work/log/wexpost.log|" \
    -e "s|^Drive .*|Drive c $work/files|" -e "s|/var/lib/wexpost|$work/lib|" \
    -e "s|^Outbound .*|Outbound $work/outb|" -e "s|^BusyFile .*|BusyFile $etc/crashmail.prefs.busy|" \
    "$etc/wexpost.conf"
echo "a file" >"$work/files/pub/public/readme.txt"
wexpost -c "$etc/wexpost.conf" index "$etc/wexpost/areas.txt" >"$work/out" 2>&1 ||
    { fail "wexpost index on the examples"; cat "$work/out"; }
if ! wexpost -c "$etc/wexpost.conf" check >"$work/out" 2>&1; then
    fail "wexpost check on the installed examples:"; cat "$work/out"
fi
expect_in "$work/out" "no problems found" "the installed examples, adjusted, have no problem"
wexpost -c "$etc/wexpost.conf" run >"$work/out" 2>&1 || { fail "wexpost run"; cat "$work/out"; }
[ ! -s "$work/out" ] || { fail "a run writes nothing on success:"; cat "$work/out"; }

# --- removed cleanly
apt-get remove --purge -y -qq -o DPkg::Lock::Timeout=300 wexpost >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt remove"; }
installed=no
while read -r path; do
    [ -f "$path" ] && fail "left behind: $path"
done <"$work/listed"
dpkg-query -W -f='${Status}' wexpost 2>/dev/null | grep -q 'installed' && fail "still installed"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
