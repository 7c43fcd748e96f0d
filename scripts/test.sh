#!/usr/bin/env bash
# Builds the benchmarks (they must keep building; timings belong to bench/)
# and the Debian package (scripts/package.sh), then builds WexPost twice
# (plain, and with address and undefined-behaviour sanitizers) and runs every
# test in both builds; last, runs each fuzz target for FUZZ_SECONDS (60)
# seconds (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "=== bench build"
cmake --preset bench
cmake --build --preset bench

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
bash fuzz/run.sh
