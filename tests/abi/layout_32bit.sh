#!/bin/sh
# Compiles the layout check of the host interface as a 32-bit program, in C
# or C++: the header's offset assertions must hold there too. Exits 77
# (skipped) where the compiler cannot build 32-bit code at all.
# Usage: layout_32bit.sh COMPILER c|c++ INCLUDE_DIR layout.c
set -eu
compiler=$1 lang=$2 include=$3 source=$4
if ! printf 'int main(void) { return 0; }\n' |
    "$compiler" -m32 -x c - -o /dev/null 2>/dev/null; then
    echo "skipped: $compiler cannot build 32-bit programs here (Debian: g++-multilib)"
    exit 77
fi
exec "$compiler" -m32 -x "$lang" -fsyntax-only -Wall -Wextra -Werror -I"$include" "$source"
