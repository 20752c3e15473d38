#!/bin/sh
# Stands in for the report engine: writes a small non-empty PDF to the --output-file path and
# exits 0.
out=""
while [ $# -gt 0 ]; do
    if [ "$1" = "--output-file" ] && [ $# -gt 1 ]; then
        out="$2"
        shift
    fi
    shift
done
[ -n "$out" ] || exit 2
printf '%%PDF-1.4\n%% fake engine\n%%%%EOF\n' > "$out"
exit 0
