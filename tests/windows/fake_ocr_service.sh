#!/usr/bin/env bash
# The OCR services' stand-in for the Windows tests, run natively: it is a program of the native
# build. fake_ocr_service.sh start FOLDER FAKE_PROGRAM writes FOLDER/port and logs each request
# to FOLDER/requests.log; fake_ocr_service.sh stop FOLDER ends it.
set -euo pipefail
action=$1
folder=$2
case "$action" in
start)
    fake=$3
    mkdir -p "$folder"
    rm -f "$folder/port" "$folder/requests.log"
    # Detached from ctest's pipes, so that this step ends while the service runs on.
    setsid "$fake" --log "$folder/requests.log" </dev/null >"$folder/output" 2>&1 &
    echo $! >"$folder/pid"
    for _ in $(seq 100); do
        port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$folder/output")
        if [[ -n "$port" ]]; then
            echo "$port" >"$folder/port"
            exit 0
        fi
        sleep 0.1
    done
    echo "the fake OCR service did not start:" >&2
    cat "$folder/output" >&2
    exit 1
    ;;
stop)
    if [[ -f "$folder/pid" ]]; then
        kill "$(cat "$folder/pid")" 2>/dev/null || true
        rm -f "$folder/pid"
    fi
    ;;
esac
