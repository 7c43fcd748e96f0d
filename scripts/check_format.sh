#!/usr/bin/env bash
# Checks that every C and C++ source of the project is laid out as
# .clang-format says; lists the files that are not and fails. With --fix,
# formats them in place instead.
#   bash scripts/check_format.sh          # check (the test command runs this)
#   bash scripts/check_format.sh --fix    # format
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c' | grep -v '^packaging/')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not laid out as .clang-format says (bash scripts/check_format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "all ${#files[@]} sources laid out as .clang-format says"
