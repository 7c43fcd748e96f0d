#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), then WexPost twice, and runs
# every test in both builds: the default tree (with the benchmarks, which must
# keep building; timings belong to bench/), and the sanitizer tree (clang,
# address and undefined-behaviour sanitizers, with the fuzz targets); last,
# runs each fuzz target for FUZZ_SECONDS (60) seconds (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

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
