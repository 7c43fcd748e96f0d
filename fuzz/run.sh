#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for FUZZ_SECONDS (60) seconds,
# starting from its seed corpus (corpus/<target>/) with its dictionary
# (dict/<target>.dict). Fails when any target finds a fault: the input that
# shows it is kept under build/fuzz/findings/<target>/.
#
#   bash fuzz/run.sh                                  # every target
#   FUZZ_SECONDS=3600 bash fuzz/run.sh fuzz_request   # one target, an hour
#   FUZZ_CORPUS=~/wexpost-corpus bash fuzz/run.sh     # keep what the fuzzer learns
#
# Without FUZZ_CORPUS the committed corpus is copied to a temporary directory,
# so a run never changes it; with it, each target's corpus lives on in
# $FUZZ_CORPUS/<target>, seeded from the committed one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
all_targets=(fuzz_stored_message fuzz_handled_record fuzz_host_config fuzz_permission_file
             fuzz_file_base fuzz_request fuzz_delivery fuzz_listing)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

echo "=== fuzz build"
cmake --preset fuzz
cmake --build --preset fuzz

bin=build/fuzz/bin
findings=build/fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The targets write their files through TempDir: a memory file system, where
# there is one, keeps the disk out of the executions per second.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Inputs larger than libFuzzer's default of 4096 bytes: the area data file
# needs 800 bytes a record.
max_len() { case "$1" in fuzz_file_base) echo 16384 ;; *) echo 4096 ;; esac; }

failed=()
summary=()
for target in "${targets[@]}"; do
  [ -x "$bin/$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  if [ -n "${FUZZ_CORPUS:-}" ]; then
    corpus=$FUZZ_CORPUS/$target
    [ -d "$corpus" ] || { mkdir -p "$corpus"; cp fuzz/corpus/"$target"/* "$corpus"/; }
  else
    corpus=$work/corpus/$target
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
  fi
  mkdir -p "$findings/$target"
  log=$work/$target.log
  echo "=== fuzz $target, ${seconds}s"
  status=0
  # -close_fd_mask=1: the plug-in's console lines would drown the report.
  timeout $((seconds + 300)) "$bin/$target" "$corpus" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -dict=fuzz/dict/"$target".dict -artifact_prefix="$findings/$target/" \
    -print_final_stats=1 -close_fd_mask=1 >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "=== $target FAILED (exit status $status); the input is in $findings/$target/"
    failed+=("$target")
    summary+=("$(printf '%-22s %12s executions  FAILED' "$target" "${executions:-?}")")
  else
    summary+=("$(printf '%-22s %12s executions  ok' "$target" "${executions:-?}")")
  fi
done

echo "=== fuzz summary (${seconds}s a target)"
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ] || { echo "faults found by: ${failed[*]}" >&2; exit 1; }
