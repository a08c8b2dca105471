#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine: wine-run.sh WINE64 PREFIX PROGRAM [ARGS...].
# The Wine server and Wine's own background programs are started detached from the caller's
# pipes: started by the test program itself they would inherit them, and ctest would then wait
# for them to exit, seconds after every test. The prefix is made on first use. A lock keeps
# programs that ctest starts at the same moment from starting a second server or prefix; what is
# started under it must not inherit the lock's descriptor, or it would hold the lock for good.
set -euo pipefail
wine64=$1
export WINEPREFIX=$2
shift 2
if [[ -n "${QUILLORN_WINE_DISPLAY_FILE:-}" ]]; then
    # Programs with windows get a prefix of their own: Wine's desktop process, which the first
    # such program starts and the server keeps, must be one that knows the X screen.
    WINEPREFIX="$WINEPREFIX-display"
    DISPLAY=$(cat "$QUILLORN_WINE_DISPLAY_FILE")
    export DISPLAY
fi
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine64")/wineserver"

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        # A new prefix goes on being set up after wineboot returns; with a server of its own that
        # ends when the last program does, waiting for the server waits for the whole set-up.
        "$wine64" wineboot -i </dev/null >/dev/null 2>&1 9>&-
        "$wineserver" -w 9>&-
    fi
    # Exit status 0: a new server (persistent for a minute after the last program), whose
    # background programs are not running yet; 2: one is running already.
    started=0
    "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&- || started=$?
    if [[ $started -eq 0 ]]; then
        "$wine64" wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"
if [[ -n "${QUILLORN_WINE_DISPLAY_FILE:-}" ]]; then
    # A program with windows may start Wine's desktop process, which outlives it: its output goes
    # through a file, so that the desktop process holds none of the caller's pipes.
    output=$(mktemp)
    status=0
    "$wine64" "$@" >"$output" 2>&1 </dev/null || status=$?
    cat "$output"
    rm -f "$output"
    exit "$status"
fi
exec "$wine64" "$@"
