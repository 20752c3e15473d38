#!/bin/sh
# Stands in for the report engine: writes an empty PDF file and exits 0.
out=""
while [ $# -gt 0 ]; do
    if [ "$1" = "--output-file" ] && [ $# -gt 1 ]; then
        out="$2"
        shift
    fi
    shift
done
[ -n "$out" ] || exit 2
: > "$out"
exit 0
