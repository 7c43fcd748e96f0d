#!/usr/bin/env bash
# A requester behind the gateway who lost part 17 of 42 asks for that part
# alone and a sum, rebuilds the file with uudeview from the old parts and the
# new one, and checks it with sha256sum -c: the program and the real plug-in
# on a temporary area, as a sysop runs them.
#
# Usage: resend.sh WEXPOST DEMO_DIR
set -uo pipefail
. "$(dirname "$0")/check_helpers.sh" || exit 1

wexpost=$1
demo=$2
if ! command -v uudeview >/dev/null; then
    echo "SKIP: uudeview is not installed (Debian package uudeview)"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wexpost-resend.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp -r "$demo/." "$work/"
mkdir "$work/netmail"
conf=$work/wexpost.conf
w() { "$wexpost" -c "$conf" "$@"; }
run() {  # run DESCRIPTION: a run that must succeed
    w run >"$work/out" 2>"$work/err" || fail "$1: $(cat "$work/err")"
}
post() {  # post BODY_FILE: a request from joe behind the gateway
    w post --from UUCP --from-address 2:240/99 --subject files --reply-addr joe@example.com \
        --reply-to "2:240/99 UUCP" --body "$1" >/dev/null || fail "post $1"
}
# The number of the last message listed with TEXT.
last_number_of() { awk -v s="$1" 'index($0, s) { n = $1 } END { print n }' "$2"; }

# 32000 bytes at the part size 1k: 42 parts of 17 lines.
head -c 32000 /dev/urandom >"$work/fido/pub/big.bin"
printf 'size 1k\nget \\pub\\big.bin\n---\n' >"$work/first.txt"
post "$work/first.txt"
run "the first delivery"
w list >"$work/list"
expect_in "$work/list" "file big.bin part 42/42" "the first delivery has 42 parts"

# Part 17 never arrives; the requester saves the others as whole mails.
mkdir "$work/mails"
for part in $(seq 1 42); do
    [ "$part" -eq 17 ] && continue
    n=$(last_number_of "file big.bin part $part/42" "$work/list")
    { printf 'Subject: file big.bin part %s/42\n\n' "$part"; w show --body "$n"; } \
        >"$work/mails/part$part.txt"
done

printf 'size 1k\nget \\pub\\big.bin 17\nsum \\pub\\big.bin\n---\n' >"$work/again.txt"
post "$work/again.txt"
run "the second request"
w list >"$work/list"
[ "$(grep -c 'file big.bin part' "$work/list")" -eq 43 ] ||
    fail "the second request is answered with one part: $(grep -c 'file big.bin part' "$work/list") parts listed"
n=$(last_number_of "file big.bin part 17/42" "$work/list")
{ printf 'Subject: file big.bin part 17/42\n\n'; w show --body "$n"; } >"$work/mails/part17.txt"
expect_in "$work/wexpost.log" \
    "get for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\big.bin -> sent as 1 part (17 of 42), 765 bytes" \
    "the log names the part sent again and its bytes"
expect_in "$work/wexpost.log" "sum for joe@example.com via 2:240/99.0 - UUCP: c:\\pub\\big.bin -> sent" \
    "the sum's line"

# The part sent again came last; uudeview puts the mails in order by their subjects.
mkdir "$work/decoded"
uudeview -i -o -d -q -p "$work/decoded" "$work"/mails/part*.txt >/dev/null 2>&1
cmp "$work/decoded/big.bin" "$work/fido/pub/big.bin" || fail "the rebuilt file differs"

w show --body "$(last_number_of "sums of big.bin" "$work/list")" >"$work/sum.txt"
grep -E '^[0-9a-f]{64}  big\.bin$' "$work/sum.txt" >"$work/decoded/SHA256SUMS" ||
    { fail "the sum reply has no line for sha256sum:"; cat "$work/sum.txt"; }
(cd "$work/decoded" && sha256sum -c SHA256SUMS) >"$work/check" 2>&1 ||
    { fail "sha256sum -c refuses the rebuilt file:"; cat "$work/check"; }
expect_in "$work/check" "big.bin: OK" "sha256sum -c accepts the rebuilt file"
printf 'x' >>"$work/decoded/big.bin"
(cd "$work/decoded" && sha256sum -c SHA256SUMS) >/dev/null 2>&1 &&
    fail "sha256sum -c accepts a changed file"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
