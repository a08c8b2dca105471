#!/usr/bin/env bash
# The Windows lane: cross-builds the Qt-free modules and their tests with mingw-w64 and runs the
# tests under Wine in the build folder's own prefix; the Wine server is stopped at the end.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset windows
cmake --build --preset windows
wine64=$(sed -n 's/^QUILLORN_WINE64:FILEPATH=//p' build/windows/CMakeCache.txt)
stop_wine() {
    for prefix in build/windows/wineprefix build/windows/wineprefix-display; do
        WINEPREFIX="$PWD/$prefix" "$(dirname "$wine64")/wineserver" -k 2>/dev/null || true
    done
}
trap stop_wine EXIT
ctest --preset windows -j "$(nproc)"
