#!/usr/bin/env bash
# Installs what is missing, builds corvane in Release and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target corvane_runtime

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): starting offscreen."
    export QT_QPA_PLATFORM=offscreen
fi
exec ./build/corvane "$@"
