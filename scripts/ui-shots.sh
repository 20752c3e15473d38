#!/usr/bin/env bash
# Shows the program offscreen in the named scenes (every scene when none is named) and writes
# one PNG per scene, named after it, after checking its pixels:
#   scripts/ui-shots.sh [--out <folder>] [--list] [scene ...]
# The pictures go to build/ui-shots unless --out says otherwise. Builds the picture program
# first; exits non-zero when a scene could not be made or failed its check.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

out="$build/ui-shots"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --out) out="$2"; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=ON
fi
# A shared machine sets its own bound with CMAKE_BUILD_PARALLEL_LEVEL; otherwise at most six jobs.
cores="$(nproc)"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(( cores < 6 ? cores : 6 ))}"
cmake --build "$build" --target ui_shots -j"$jobs"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
# Each run in a folder of its own: its configuration, data and plugin copies stay there.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen
# The cable plan and the keyboard are Qt Quick.
export QT_QUICK_BACKEND=software
mkdir -p -m 700 "$work/xdg-runtime"
export HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work/xdg-runtime"
exec "$build/tests/ui/shots/shots" --out "$out" "${args[@]+"${args[@]}"}"
