#!/usr/bin/env bash
# The Debian package as a sysop meets it, on a scratch root: an overlay of
# this system's root in a mount namespace of the test's own, so that the
# system itself is never changed.
#
#   - scripts/package.sh builds the package, cpack without a warning;
#     lintian finds no error and no warning in it;
#   - apt installs it on a root without a FidoNet user: the package makes
#     ftn and hands it the log and state directories; the units pass
#     systemd-analyze verify, the service's exposure is at most 4.0 (OK);
#   - the setup recipe of docs/running.md runs line by line as it stands
#     (the administrator's lines through sudo, the robot's as ftn), and the
#     manual page gives the same recipe;
#   - a request packet that crashmail tosses is answered within one cycle
#     run as the service runs it (its user, working directory, environment,
#     umask, no network, the system read-only but for its writable paths),
#     and another within one cycle of the documented cron line run as cron
#     runs it; each prints nothing;
#   - after two rotations by the package's logrotate file the documented
#     stats line still counts both requests;
#   - apt remove leaves the configuration; apt purge leaves nothing the
#     package made, and everything that is the sysop's.
#
# Usage: debian_package.sh SOURCE_DIR
# Skipped (77) unless run as root with the tools below and mount namespaces
# with overlayfs (CI is; scripts/install-deps.sh installs the tools).
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

source_dir=$1
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg dpkg-deb dpkg-shlibdeps dpkg-buildflags file cmake cpack lintian \
    systemd-analyze crashmail crashwrite sudo logrotate unshare setpriv gzip; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-deb.XXXXXX")
[ -n "${WEXPOST_KEEP_TEST_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
# The scratch root and the mounts under it live in a mount namespace of
# their own, which ends with the script.
if ! unshare --mount --propagation private true 2>/dev/null; then
    skip "no mount namespace can be made here"
fi

# --- the package, and lintian on it
deb=$(bash "$source_dir/scripts/package.sh" "$source_dir/build/package") ||
    { echo "FAIL: scripts/package.sh"; exit 1; }
if grep -n 'CMake Warning\|CPack Warning' "$source_dir/build/package/package.log"; then
    fail "the package builds without a warning"
fi
echo "package: $deb"
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian" 2>&1 ||
    fail "lintian finds no error and no warning"
echo "lintian:"; sed 's/^/    /' "$work/lintian"
dpkg-deb -f "$deb" Depends >"$work/depends"
for package in libc6 libstdc++6 adduser; do
    expect_in "$work/depends" "$package" "the package depends on $package"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -x -O ./conffiles >"$work/conffiles"
for conffile in /etc/wexpost.conf /etc/wexpost/wexpost.prm /etc/wexpost/wexpost.hlp \
    /etc/wexpost/areas.txt /etc/logrotate.d/wexpost; do
    grep -qx "$conffile" "$work/conffiles" || fail "$conffile is a configuration file"
done

# The rest runs in the namespace; its checks count in its own $failures.
export work deb source_dir
unshare --mount --propagation private bash "$(dirname "$0")/debian_package_root.sh"
status=$?
[ "$status" -eq 0 ] || failures=$((failures + 1))
if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
