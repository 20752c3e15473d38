#!/usr/bin/env bash
# failure-digest.sh <build dir>: after a failed ctest run, names each failed test with the lines
# of its output that say what failed, so the end of a long log (all a CI page may show) holds them.
build=${1:-build}
log=$build/Testing/Temporary/LastTest.log
failed=$build/Testing/Temporary/LastTestsFailed.log
[[ -r $log && -r $failed ]] || exit 0
echo
echo "What the failed tests said:"
while IFS=: read -r _ name; do
    [[ -n $name ]] || continue
    echo "== $name"
    # The test's own section of the log: from its "Test: <name>" line to the next test's start.
    awk -v t="$name" '
        $0 ~ ("^[0-9]+/[0-9]+ Test: " t "$") { on = 1; next }
        on && /^[0-9]+\/[0-9]+ Test(ing)?: / { on = 0 }
        on' "$log" |
        grep -E "FAIL|Loc: |Actual|Expected|Timeout|Segmentation|terminate called|Aborted|Exception" |
        head -n 20
    # A program that crashed and named its crash dump: the scene it was making and the dump.
    dump=$(awk -v t="$name" '
        $0 ~ ("^[0-9]+/[0-9]+ Test: " t "$") { on = 1; next }
        on && /^[0-9]+\/[0-9]+ Test(ing)?: / { on = 0 }
        on && /^crash dump, if any: / { file = $5 }
        on && /: making$/ { scene = $0 }
        END { if (file != "") print file "\t" scene }' "$log")
    if [[ -n $dump && -r ${dump%%$'\t'*} ]]; then
        echo "crashed while: ${dump#*$'\t'}"
        head -n 60 "${dump%%$'\t'*}"
    fi
done < "$failed"
