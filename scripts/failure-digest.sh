#!/usr/bin/env bash
# failure-digest.sh <build dir>: after a failed ctest run, prints for each failed test what shows
# why it failed, so the end of a long log (all a CI page may keep) holds it: the lines of its
# output that say what failed, the scenes of the scene program that failed (with the waits that
# ran out and the faults under them) or the scene it was making when it ended, the last lines of
# its output, and the crash dump it named.
build=${1:-build}
log=$build/Testing/Temporary/LastTest.log
failed=$build/Testing/Temporary/LastTestsFailed.log
[[ -r $log && -r $failed ]] || exit 0
output=$(mktemp)
trap 'rm -f "$output" "$output.tail"' EXIT
echo
echo "What the failed tests said:"
while IFS=: read -r _ name; do
    [[ -n $name ]] || continue
    # The test's own output in the log: in its section (from its "N/M Test: <name>" line to the
    # next test's), between the rule under "Output:" and "<end of output>".
    awk -v t="$name" '
        /^[0-9]+\/[0-9]+ Test(ing)?: / {
            on = ($0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, " Test: ") + 7) == t)
            out = 0
            next
        }
        !on { next }
        /^Output:$/ { getline; out = 1; next }
        /^<end of output>$/ { out = 0; next }
        out' "$log" >"$output"
    elapsed=$(awk -v t="$name" 'index($0, "\"" t "\" time elapsed: ") == 1 { print $NF }' "$log" |
        tail -n 1)
    echo "== $name${elapsed:+ (ran $elapsed)}"
    if grep -q ': making$' "$output"; then
        # The scene program: each scene's lines run from its "<scene>: making" to the next
        # scene's; a failed one is shown whole (bounded), and so is the one it was making when
        # it ended without a verdict (a time-out or a crash).
        awk '
            function flush(last) {
                if (scene == "")
                    return
                if (verdict == "failed" || (last && verdict == "")) {
                    if (verdict == "")
                        print "-- ended while making " scene ":"
                    n = split(block, lines, "\n")
                    for (i = 1; i <= n && i <= 30; ++i)
                        print lines[i]
                    if (n > 30)
                        print "    (" n - 30 " more lines)"
                }
            }
            /: making$/ {
                flush(0)
                scene = substr($0, 1, length($0) - 8)
                block = $0
                verdict = ""
                next
            }
            scene != "" {
                block = block "\n" $0
                if (index($0, scene ": ok (") == 1)
                    verdict = "ok"
                else if (index($0, scene ": FAILED") == 1)
                    verdict = "failed"
            }
            END { flush(1) }' "$output"
    else
        grep -E "FAIL|Loc: |Actual|Expected|Timeout|Segmentation|terminate called|Aborted|Exception" \
            "$output" | head -n 20
    fi
    # The end of its output, without the lines of the test functions that passed.
    grep -v -E '^PASS +: ' "$output" | tail -n 30 >"$output.tail"
    lines=$(wc -l <"$output.tail")
    if ((lines > 0)); then
        echo "-- the last $lines lines of its output (passed functions left out):"
        cat "$output.tail"
    fi
    # A program that crashed and named its crash dump: the scene it was making and the dump.
    dump=$(awk '
        /^crash dump, if any: / { file = $5 }
        /: making$/ { scene = $0 }
        END { if (file != "") print file "\t" scene }' "$output")
    if [[ -n $dump && -r ${dump%%$'\t'*} ]]; then
        echo "crashed while: ${dump#*$'\t'}"
        head -n 60 "${dump%%$'\t'*}"
    fi
done <"$failed"
