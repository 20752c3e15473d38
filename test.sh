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

# A private PostgreSQL server for the tests labelled postgres, stopped and removed at the end
# however the run ends. Where none starts, those tests report themselves skipped with the reason.
pg_script=$PWD/scripts/test-postgres.sh
# In /tmp: run as root, the server runs as the postgres user, which must reach its folder.
pg_dir=$(mktemp -d /tmp/corvane-pg.XXXXXX)
stop_postgres() {
    "$pg_script" stop "$pg_dir" || true
    rm -rf "$pg_dir"
}
trap stop_postgres EXIT
trap 'exit 130' INT TERM
if pg_server=$("$pg_script" start "$pg_dir"); then
    export CORVANE_TEST_PG_SERVER=$pg_server
    echo "PostgreSQL test server: $CORVANE_TEST_PG_SERVER"
else
    echo "No PostgreSQL test server: the tests labelled postgres report themselves skipped."
fi

cd build
# Every test runs once: a test that fails under load has a race or a missing wait to mend.
rc=0
ctest -j"$jobs" --output-on-failure --timeout 600 || rc=$?
if [[ $rc -ne 0 ]]; then
    ../scripts/failure-digest.sh .
fi
exit $rc
