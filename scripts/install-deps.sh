#!/usr/bin/env bash
# Installs every Debian package that building, testing and running corvane needs.
# Idempotent: apt-get update runs only when something is missing.
#   scripts/install-deps.sh            build, test and run dependencies
#   scripts/install-deps.sh --extras   also the optional tools used to regenerate golden tables
set -euo pipefail

packages=(
    # build tools
    cmake g++ make pkg-config git python3 clang-format ccache
    # Qt
    qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qml-module-qtquick2 qtpositioning5-dev
    libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n qtvirtualkeyboard-plugin
    libqt5sql5-sqlite libqt5sql5-psql
    # the SQLite library itself, whose allocation counters the record store switches off
    libsqlite3-dev
    # database server for the PostgreSQL tests (a throwaway cluster each run)
    postgresql
    # QML modules of the cable plan scene
    qml-module-qtquick-window2 qml-module-qtquick-controls2 qml-module-qtquick-templates2
    qml-module-qtgraphicaleffects
    # QML modules of the on-screen keyboard scene
    qml-module-qtquick-virtualkeyboard qml-module-qtquick-layouts qml-module-qt-labs-folderlistmodel
    # other libraries
    libqwt-qt5-dev libqt5opengl5-dev libfftw3-dev fonts-dejavu-core fonts-liberation
    # the arrows of the test routine's step lines (U+2B62)
    fonts-symbola
    # tools
    poppler-utils xvfb xauth iputils-ping
    # the print command the PDF viewer hands a report to (lpr)
    cups-bsd
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
)

extras=()
if [[ "${1:-}" == "--extras" ]]; then
    extras=(python3-numpy python3-scipy)
fi

# One query for the whole list: a run with everything present costs a few milliseconds.
wanted=("${packages[@]}" "${extras[@]}")
declare -A installed=()
while read -r name status; do
    if [[ "$status" == "install ok installed" ]]; then
        installed["$name"]=1
    fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)

missing=()
for p in "${wanted[@]}"; do
    if [[ -z "${installed[$p]:-}" ]]; then
        missing+=("$p")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
