#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: a
# few small inputs of each kind, well formed and damaged, from which the
# fuzzer starts. The files are committed; run this again after changing it.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus

# put TARGET NAME: standard input becomes corpus/TARGET/NAME.
put() { mkdir -p "corpus/$1" && cat > "corpus/$1/$2"; }
# A 16-bit little-endian number.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
# Text in a field of a width, NUL-filled.
field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }
zeros() { head -c "$1" /dev/zero; }

# --- the stored message: 190-byte header, then the text up to a NUL.
header() {  # FROM TO SUBJECT ATTRIBUTE
  field "$1" 36; field "$2" 36; field "$3" 72; field "01 Jan 26  12:00:00" 20
  le16 0; le16 1; le16 500; le16 0; le16 240; le16 240; le16 2; le16 2; le16 0; le16 1
  le16 0; le16 "$4"; le16 0
}
{ header "Joe User" "wexpost" "request" 0x0101
  printf '\001INTL 2:240/1 2:240/500\r\001FMPT 1\r\001MSGID: 2:240/500.1 1234abcd\r'
  printf 'get readme.txt\rstatus\r\000'; } | put fuzz_stored_message request.msg
{ header "Sysop" "All" "" 0; printf '\r\nHello\r\n\001TOPT 3\r\000'; } |
  put fuzz_stored_message lf_control.msg
header "A" "B" "header only" 0 | put fuzz_stored_message header_only.msg
{ header "A" "B" "no end" 0; printf 'text without its NUL'; } | put fuzz_stored_message no_nul.msg
printf 'short' | put fuzz_stored_message short.msg

# --- the handled record, the commit marker and the busy file.
printf '# messages handed over\n17 000000000000002a\n18 ffffffffffffffff\n' |
  put fuzz_handled_record record.txt
printf '# messages handed over\n17 000000000000002a\nx 1\n19 00000000' |
  put fuzz_handled_record torn.txt
printf 'wexpost commit\nrequest 12 0123456789abcdef 14 13 4\nrequest 15 00000000000000ff 7 9 1\nend\n' |
  put fuzz_handled_record marker.txt
printf 'wexpost commit\nrequest 12 0123456789abcdef 14 13 4\n' | put fuzz_handled_record cut_marker.txt
printf '4242 fidohost 123456 wexpost\n' | put fuzz_handled_record busy.txt

# --- the host's configuration file.
put fuzz_host_config example.conf < ../examples/sysop/wexpost.conf
printf 'NetmailArea netmail\nAddress 2:240/1 2:240/1.5\nFlush off\nMaxMessageSize 64K\nDrive c /srv/files\nDrive D dos\nWexPost Permission c:\\wexpost.prm\nWexPost KillOrig\n' |
  put fuzz_host_config small.conf
printf 'netmailarea /a\nNetmailArea /b\nAddress 2:240\nBogus 1\nMaxMessageSize 5Q\nFlush maybe\n' |
  put fuzz_host_config errors.conf

# --- the permission file, behind 9 bytes: kind (bit 0 gateway, bit 1 a long
# first line), zone, net, node, point; a gateway requester's address on the
# first line.
requester() { printf "\\x$(printf %02x "$1")"; le16 "$2"; le16 "$3"; le16 "$4"; le16 "$5"; }
{ requester 0 2 240 7 1; cat ../examples/sysop/wexpost.prm; } | put fuzz_permission_file direct.prm
{ requester 1 2 240 500 0; printf 'joe@example.com\n'; cat ../examples/sysop/wexpost.prm; } |
  put fuzz_permission_file gateway.prm
{ requester 0 2 240 5 0; printf 'fido=2:240/5 read=c:\\a|c:\\b noread=c:\\a\\x drive=d: limit=0 maxlevel=-1\r\n'; } |
  put fuzz_permission_file crlf.prm
{ requester 2 1 2 3 4; printf ' fido=* read=c:\\pub\n'; } | put fuzz_permission_file long_line.prm

# --- the file base: maxlevel, index length, name length, name, index, area data.
index_record() { field "$1" 12; le16 "$2"; le16 65535; }
area_record() {  # PATH LEVEL: a record of 800 bytes
  head -c 4 /dev/zero; le16 800; zeros 392; field "$1" 400; le16 "$2"
}
file_base() {  # MAXLEVEL NAME
  printf "\\x$(printf %02x $(($1 & 255)))"; le16 48; printf "\\x$(printf %02x ${#2})%s" "$2"
  index_record README.TXT 0; index_record big.zip 1; index_record gone.zip 2
  area_record 'c:\pub\' 0; area_record 'c:\high\' 3
}
file_base 2 readme.txt | put fuzz_file_base readme
file_base 2 big.zip | put fuzz_file_base level_too_high
file_base 255 gone.zip | put fuzz_file_base no_area

# --- a request: requester choice, control information, NUL, body.
{ printf '\000\001MSGID: 2:240/500 12345678\001REPLYADDR joe@example.com\001REPLYTO 2:240/500 UUCP\000'
  printf 'get readme.txt\rsize 2000\rget big.bin\rget c:\\pub\\sub\\*.txt\rstatus\rhelp\r---\r'; } |
  put fuzz_request gateway
{ printf '\001\000get c:\\pub\\readme.txt\rget \\empty.dat\rget key.txt\rget level.txt\rget ..\\wexpost.prm\r'; } |
  put fuzz_request direct
printf '\002\000help\rget readme.txt\r' | put fuzz_request unknown
{ printf '\000\001REPLYADDR joe@example.com\001REPLYTO 2:240/500 UUCP\000'
  printf 'size 2000\rget big.bin 2,4-5\rsum big.bin\rget c:\\pub\\big.bin 0\rget big.bin 1, 3\r'
  printf 'get big.bin 999\rget readme.txt x\rsum key.txt\rsum c:\\pub\\empty.dat\r'; } |
  put fuzz_request gateway_parts_and_sums
printf '\001\000get readme.txt 1\rget c:\\pub\\readme.txt 2\rsum readme.txt\rsum level.txt\r' |
  put fuzz_request direct_parts_and_sums
printf '\001\000list\rlist 0\rfind read*\rfind e?\rlist 9\rfind\r' | put fuzz_request listing

# --- the listing: requester, maxlevel, four areas (level << 3 | path), the
# number of index records, two bytes a record (name, area), FILES.BBS.
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
listing() {  # KIND MAXLEVEL AREA... -- RECORD... -- FILES.BBS
  byte "$1"; byte "$2"; shift 2
  while [ "$1" != -- ]; do byte "$1"; shift; done; shift
  local records=()
  while [ "$1" != -- ]; do records+=("$1"); shift; done; shift
  byte $((${#records[@]} / 2))
  for r in "${records[@]}"; do byte "$r"; done
  printf '%b' "$1"
}
listing 0 5 0x00 0x0a 0x2b 0x05 -- 0 0 3 1 4 2 1 2 1 0 6 3 7 3 9 0 2 0 -- \
  'FREE.ZIP  Free for all\r\n          | the nodelist\r\nDUP.ZIP second\r\nGONE.ZIP gone\r\n' |
  put fuzz_listing node
listing 1 -128 0x00 0x0a 0x2b 0x4c -- 0 0 3 1 5 3 -- 'FREE.ZIP x\n' | put fuzz_listing no_level
listing 1 9 0x01 0x0e 0xfb 0x4c -- 128 0 12 0 11 0 10 0 13 1 5 3 8 2 -- \
  '\x01FREE.ZIP \x1b[1mbold\x7f\n+\xe9t\xe9\r\x1Afr ee.zip after the end\n' |
  put fuzz_listing gateway_odd

# --- the delivery: part size, repeat count, the file's bytes.
{ le16 100; le16 0; printf '\000'; printf 'abcdefghijklmnopqrstuvwxyz0123456789'; } |
  put fuzz_delivery small_parts
{ le16 61440; le16 0; printf '\077'; head -c 4000 /dev/zero | tr '\0' 'x'; } |
  put fuzz_delivery default_parts
{ le16 0; le16 0; printf '\000'; } | put fuzz_delivery empty
{ le16 62; le16 0; printf '\000'; printf '%045d' 0; } | put fuzz_delivery one_line
