#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine: wine-run.sh WINE64 PREFIX PROGRAM [ARGS...].
# The prefix is made on first use, under a lock because ctest starts several programs at once. The
# Wine server is started detached from the caller's pipes: one that Wine starts itself inherits
# them, and ctest then waits for it to exit (seconds after every test).
set -euo pipefail
wine64=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver="$(dirname "$wine64")/wineserver"

# Persistent for a minute after the last program, so a test run keeps one server.
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
            "$wine64" wineboot -i </dev/null >/dev/null 2>&1
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$wine64" "$@"
