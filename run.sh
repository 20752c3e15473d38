#!/usr/bin/env bash
# Installs what is missing, builds corvane in Release and starts it with the given arguments,
# keeping its data and logs in ~/.local/share/corvane (scripts/start-program.sh).
# When nothing in the source tree changed since the last build made here, the program starts
# at once: make's own check of an up-to-date tree takes several seconds.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

stamp=build/.run-sources.stamp
sources_changed() {
    [[ ! -f "$stamp" ]] ||
        [[ -n "$(find . \( -path ./build -o -path ./.git \) -prune -o -newer "$stamp" -print -quit)" ]]
}

if [[ ! -x build/corvane ]] || sources_changed; then
    # Configure only a folder that has never been configured for Release; the build step runs
    # CMake again by itself when a CMakeLists.txt changed.
    if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt 2>/dev/null; then
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    # Taken before the build, so that a file changed while it runs counts as changed next time.
    touch "$stamp.new"
    cmake --build build -j"$(nproc)" --target corvane_runtime
    mv "$stamp.new" "$stamp"
fi

# Data, logs and the device list go to the user's data folder, not into build/.
exec ./scripts/start-program.sh "$@"
