#!/bin/sh
# Stands in for a report engine whose "PDF" cannot be read: makes a folder at the --output-file
# path and exits 0.
out=""
while [ $# -gt 0 ]; do
    if [ "$1" = "--output-file" ] && [ $# -gt 1 ]; then
        out="$2"
        shift
    fi
    shift
done
[ -n "$out" ] || exit 2
mkdir -p "$out/inside"
exit 0
