#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included, warnings as errors) and runs
# every test headless. Exits non-zero on any build or test failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON \
      -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_BENCHMARKS=ON
cmake --build build -j"$jobs"

export QT_QPA_PLATFORM=offscreen
cd build
# Every test runs once: a test that fails under load has a race or a missing wait to mend.
rc=0
ctest -j"$jobs" --output-on-failure --timeout 600 || rc=$?
if [[ $rc -ne 0 ]]; then
    ../scripts/failure-digest.sh .
fi
exit $rc
