#!/bin/sh
# Fails unless the module's dynamic symbol table defines exactly the seven
# entry points.
set -eu
module=$1
expected='FEATURE32BIT
FEATURECONFIG
FEATUREINIT
FEATURENETMSG
FEATURESCANMSG
FEATURETERM
FEATURETOSSMSG'
actual=$(nm -D --defined-only "$module" | awk '{print $NF}' | sort)
if [ "$actual" != "$expected" ]; then
    echo "unexpected dynamic symbols in $module:" >&2
    printf '%s\n' "$actual" >&2
    exit 1
fi
echo "$module exports exactly the seven entry points"
