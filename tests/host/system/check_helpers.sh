# shellcheck shell=bash
# The checks the shell tests of the host program share; sourced, not run.
# A failed check is reported and counted in $failures; the script decides at
# its end how to exit.

failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_in() {  # expect_in FILE TEXT DESCRIPTION
    grep -qF -- "$2" "$1" || { fail "$3: \"$2\" not in $1:"; sed 's/^/    /' "$1"; }
}

number_of() {  # number_of TEXT LIST: the number of the first message listed with TEXT
    awk -v s="$1" 'index($0, s) { print $1; exit }' "$2"
}
