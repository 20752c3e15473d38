#!/usr/bin/env bash
# A private PostgreSQL server for one test run, made from nothing in a folder of its own and
# thrown away with it: 127.0.0.1 only, a free port, its Unix socket in that folder, no password
# (trusted local connections), no fsync.
#   scripts/test-postgres.sh start DIR   makes and starts it; prints its connection pairs
#                                        ("server=127.0.0.1;port=N;uid=corvane;") on stdout
#   scripts/test-postgres.sh stop DIR    stops it (nothing when none runs there)
# PostgreSQL refuses to run as root: run as root, the server runs as the "postgres" system user
# that Debian's package makes, and DIR is handed to it. Fails with the reason on stderr when the
# server programs are missing or the server does not start.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [[ -z $command || -z $dir ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
    if [[ -x $candidate/pg_ctl && -x $candidate/initdb ]]; then
        bindir=$candidate
        break
    fi
done

as_server() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case $command in
start)
    if [[ -z $bindir ]]; then
        echo "no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)" >&2
        exit 1
    fi
    if [[ $(id -u) -eq 0 ]]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "no postgres system user to run the server as" >&2
            exit 1
        fi
        chown postgres: "$dir"
        if ! runuser -u postgres -- test -w "$dir"; then
            echo "the postgres user cannot reach $dir (a folder above it is closed to it)" >&2
            exit 1
        fi
    fi
    if ! as_server "$bindir/initdb" -D "$dir/data" -A trust -U corvane -E UTF8 --no-sync \
        >"$dir/initdb.log" 2>&1; then
        echo "initdb failed:" >&2
        cat "$dir/initdb.log" >&2
        exit 1
    fi
    # The kernel hands out a free port; it is taken again within a few milliseconds.
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # Parallel test processes each hold a few connections (one per thread that reads).
    options="-p $port -h 127.0.0.1 -k $dir -c fsync=off -c synchronous_commit=off"
    options+=" -c full_page_writes=off -c max_connections=400"
    if ! as_server "$bindir/pg_ctl" -D "$dir/data" -o "$options" -w -t 60 -l "$dir/server.log" \
        start >"$dir/pg_ctl.log" 2>&1; then
        echo "the server did not start:" >&2
        cat "$dir/pg_ctl.log" "$dir/server.log" >&2 2>/dev/null || true
        exit 1
    fi
    echo "server=127.0.0.1;port=$port;uid=corvane;"
    ;;
stop)
    if [[ -n $bindir && -f $dir/data/postmaster.pid ]]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
