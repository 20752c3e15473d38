#!/bin/sh
# Stands in for the report engine: records its arguments, one per line, in "arguments.txt" and
# its working folder in "folder.txt", both in the folder named by FAKE_ENGINE_RECORD, then
# writes a small PDF to the --output-file path and exits 0.
record="${FAKE_ENGINE_RECORD:?}"
: > "$record/arguments.txt"
for argument in "$@"; do
    printf '%s\n' "$argument" >> "$record/arguments.txt"
done
pwd > "$record/folder.txt"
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
