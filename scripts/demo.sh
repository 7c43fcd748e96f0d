#!/usr/bin/env bash
# The WexPost demo, end to end: installs the Debian packages it needs (when
# missing), builds everything, posts three requests into
# the netmail area of a fresh demo system, runs the robot, lists and shows its
# replies, and decodes the file it sent in uuencoded parts, showing with cmp
# that it matches the original.
#
# Usage: bash scripts/demo.sh        (WEXPOST_DEMO_DIR=DIR to choose the directory)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; else bold= plain=; fi
step() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }
show() {  # prints the command as it could be typed, then runs it
    printf '$'
    printf ' %q' "$@"
    printf '\n'
    "$@"
}

step "Building"
cd "$root"
bash scripts/install-deps.sh  # installs nothing when everything is there
cmake --preset default >/dev/null
cmake --build --preset default
PATH=$root/build/default/bin:$PATH

step "A fresh demo system: 2:240/1 with its netmail area"
demo=${WEXPOST_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/wexpost-demo.XXXXXX")}
mkdir -p "$demo"
[ -z "$(ls -A "$demo")" ] || { echo "$demo is not empty" >&2; exit 1; }
cp -r "$root/examples/demo/." "$demo/"
mkdir "$demo/netmail"
cd "$demo"
echo "in $demo:"
grep -v '^#' wexpost.conf | grep .
w() { show wexpost -c wexpost.conf "$@"; }

step "The configuration, checked as a run reads it"
w check

step "Three requests arrive (as the tosser stores them)"
echo "-- from joe@example.com through the Internet gateway 2:240/99:"
cat requests/gateway.txt
w post --from UUCP --from-address 2:240/99 --subject "files please" \
    --reply-addr joe@example.com --reply-to "2:240/99 UUCP" --body requests/gateway.txt
echo "-- from Jane, a point of 2:240/500:"
cat requests/direct.txt
w post --from "Jane Point" --from-address 2:240/500.3 --subject manual --body requests/direct.txt
echo "-- from Mallory in zone 1, whom the permission file does not admit:"
cat requests/refused.txt
w post --from Mallory --from-address 1:100/200 --subject help --body requests/refused.txt

step "The robot runs (quiet when all goes well; its log tells what it did)"
w run
echo "-- its log:"
cat wexpost.log

step "The netmail area now"
w list
number_of() { wexpost -c wexpost.conf list | awk -v s="$1" 'index($0, s) { print $1; exit }'; }

step "The status reply to the gateway user"
w show "$(number_of "your status request")"
echo
step "The file attach for the point: its subject names the real file"
w show "$(number_of "-> Jane Point (2:240/500.3)")"
echo
step "The refusal, across zones"
w show "$(number_of "your wexpost request")"
echo
step "The first of the four parts of demo.bin (its first lines)"
w show "$(number_of "file demo.bin part 1/4")" >part1.txt
head -n 16 part1.txt
echo "..."

step "Decoding the parts back into the file"
mkdir -p parts decoded
for part in 1 2 3 4; do
    wexpost -c wexpost.conf show --body "$(number_of "file demo.bin part $part/4")" >"parts/part$part"
done
if command -v uudeview >/dev/null; then
    show uudeview -i -o -d -q -p decoded parts/part1 parts/part2 parts/part3 parts/part4
elif command -v uudecode >/dev/null; then
    cat parts/part1 parts/part2 parts/part3 parts/part4 |
        sed -n '/^wexpost-begin$/,/^wexpost-end$/{/^wexpost-/d;p}' | uudecode -o decoded/demo.bin
else
    echo "neither uudeview nor uudecode is installed (Debian: uudeview, sharutils)" >&2
    exit 1
fi
show cmp decoded/demo.bin fido/pub/demo.bin
echo "decoded/demo.bin matches fido/pub/demo.bin ($(wc -c <decoded/demo.bin) bytes)"
echo
step "Who got what, from the log"
w stats
echo "The demo system stays in $demo"
