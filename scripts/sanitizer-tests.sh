#!/usr/bin/env bash
# Builds the tests that match a ctest pattern with a sanitizer in a build folder of their own and
# runs them there, a number of rounds in a row; exits non-zero at the first failing round or at
# any sanitizer report:
#   scripts/sanitizer-tests.sh thread|address|undefined <ctest pattern> [rounds] [build target ...]
# The build goes to build-tsan, build-asan or build-ubsan. Without targets everything is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:?thread, address or undefined}"; pattern="${2:?a ctest pattern}"; rounds="${3:-1}"
shift 2; [ $# -gt 0 ] && shift
case "$kind" in
    thread) build="$root/build-tsan"; flags="-fsanitize=thread" ;;
    address) build="$root/build-asan"; flags="-fsanitize=address" ;;
    # Findings are reported and the test goes on, so that one round lists them all.
    undefined) build="$root/build-ubsan"; flags="-fsanitize=undefined" ;;
    *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=ON \
      -DCORVANE_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
      -DCMAKE_MODULE_LINKER_FLAGS="$flags" > "$build/configure.log"
cores="$(nproc)"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(( cores < 6 ? cores : 6 ))}"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$jobs" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports"; mkdir -p "$reports"
# Qt and its test library are not built with the sanitizer: the thread sanitizer cannot see their
# own locks (the test watchdog's condition variable among them), so reports from inside them say
# nothing about this program.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$reports/tsan suppressions=$root/scripts/tsan.supp"
export ASAN_OPTIONS="detect_leaks=0 log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1 log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen
for round in $(seq 1 "$rounds"); do
    echo "round $round of $rounds"
    (cd "$build" && ctest -R "$pattern" --output-on-failure --timeout 900)
    if compgen -G "$reports/*" > /dev/null; then
        echo "sanitizer reports in $reports:" >&2
        grep -h "SUMMARY" "$reports"/* >&2 || true
        exit 1
    fi
done
