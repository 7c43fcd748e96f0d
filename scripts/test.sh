#!/usr/bin/env bash
# Checks the sources' layout, builds the Debian package (scripts/package.sh),
# then WexPost twice, and runs every test in both builds: the default tree
# (with the benchmarks, which must keep building; timings belong to bench/),
# and the sanitizer tree (clang, address and undefined-behaviour sanitizers,
# with the fuzz targets, whose seed inputs run as tests there); last, fuzzes
# each target for FUZZ_SECONDS (20 here) seconds (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check_format.sh

# Built here, so that its test (wexpost_debian_package) finds it up to date.
echo "=== package build"
bash scripts/package.sh

for preset in default sanitize; do
  echo "=== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "=== fuzz"
FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash fuzz/run.sh
