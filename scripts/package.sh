#!/usr/bin/env bash
# Builds the Debian package build/package/wexpost_VERSION_ARCH.deb: a build
# tree of its own (build/package, without the tests), compiled with the
# flags Debian builds its packages with (dpkg-buildflags, every hardening
# feature: fortified functions, stack protector, read-only relocations bound
# at start), then cpack. Our presets keep their own flags.
#
# Usage: scripts/package.sh [BUILD_DIR]      (default: build/package)
# Prints the path of the package.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build/package}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go
# with the compiler's, as Debian's own CMake builds pass them.
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"

# What the tools said, kept in BUILD_DIR/package.log and shown on standard
# error on failure.
mkdir -p "$build"
log=$build/package.log
step() { "$@" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }; }
: >"$log"
step cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DWEXPOST_BUILD_TESTS=OFF
step cmake --build "$build" --parallel 2
rm -f "$build"/wexpost_*.deb
step cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
ls "$build"/wexpost_*.deb
