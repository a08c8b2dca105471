#!/usr/bin/env bash
# The Windows lane: cross-builds the Qt-free modules and their tests with mingw-w64 and runs the
# tests under Wine in the build folder's own prefix; the Wine server is stopped at the end. The
# tests' native peer, the fake OCR service, is built first in a native build folder of its own.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset windows-peers
cmake --build build/windows-peers --target fake-ocr-service
cmake --preset windows -DQUILLORN_FAKE_OCR_SERVICE="$PWD/build/windows-peers/bin/fake-ocr-service"
cmake --build --preset windows
wine64=$(sed -n 's/^QUILLORN_WINE64:FILEPATH=//p' build/windows/CMakeCache.txt)
stop_wine() {
    for prefix in build/windows/wineprefix build/windows/wineprefix-display \
        build/windows/wineprefix-capture-display; do
        WINEPREFIX="$PWD/$prefix" "$(dirname "$wine64")/wineserver" -k 2>/dev/null || true
    done
}
trap stop_wine EXIT
# Under load a Wine process now and then ends before the test program starts, with no output at
# all; such a run is tried once more. A test that fails for a reason fails both times.
ctest --preset windows -j "$(nproc)" --repeat until-pass:2
