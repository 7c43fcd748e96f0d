#!/usr/bin/env bash
# Builds WexPost twice (plain, and with address and undefined-behaviour
# sanitizers) and runs every test in both builds; then builds the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

for preset in default sanitize; do
  echo "=== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The benchmarks are not run here (timings belong to bench/), but they must
# keep building, in the optimised build they are meant for.
echo "=== bench build"
cmake --preset bench
cmake --build --preset bench
