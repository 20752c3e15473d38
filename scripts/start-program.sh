#!/usr/bin/env bash
# Starts the built program (build/corvane) the way ./run.sh does, with the given arguments.
#
# The program's own defaults put its data folder (database, tasks, measurements, reports, its
# configuration and the device list "devices.cfg") and its log folder beside the program, in
# build/, where deleting or renewing the build folder would take every cable and measurement
# with it. Started from here they lie in the user's data folder instead, made on first start:
#   ${XDG_DATA_HOME:-~/.local/share}/corvane/data  and  .../corvane/log
# "--data-dir" and "--log-dir" among the arguments win, and "--verrun" keeps its own folders.
set -euo pipefail
cd "$(dirname "$0")/.."

user_folder="${XDG_DATA_HOME:-}"
# A relative XDG_DATA_HOME is to be ignored.
[[ "$user_folder" == /* ]] || user_folder="$HOME/.local/share"
user_folder="$user_folder/corvane"

data_given=false
log_given=false
for arg in "$@"; do
    case "$arg" in
    --data-dir | --data-dir=*) data_given=true ;;
    --log-dir | --log-dir=*) log_given=true ;;
    --verrun) data_given=true log_given=true ;;
    esac
done

folders=()
if ! $data_given; then
    mkdir -p "$user_folder/data"
    folders+=(--data-dir "$user_folder/data")
fi
if ! $log_given; then
    mkdir -p "$user_folder/log"
    folders+=(--log-dir "$user_folder/log")
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): starting offscreen." >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec ./build/corvane "${folders[@]}" "$@"
