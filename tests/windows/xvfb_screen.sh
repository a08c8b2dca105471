#!/usr/bin/env bash
# An X screen for the Windows capture tests, with a known picture in a window at its origin:
# xvfb_screen.sh start|stop FOLDER. Writes FOLDER/display (":N"); the picture is 320 x 240,
# #204060 with a #FF8000 rectangle from (10, 20) to (109, 69).
set -euo pipefail
action=$1
folder=$2
case "$action" in
start)
    mkdir -p "$folder"
    rm -f "$folder/display"
    for number in $(seq 140 199); do
        [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
        # Detached from ctest's pipes, so that this step ends while the server runs on.
        setsid Xvfb ":$number" -screen 0 320x240x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo $! >"$folder/pid"
        for _ in $(seq 100); do
            [[ -e /tmp/.X11-unix/X$number ]] && break
            sleep 0.05
        done
        if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
            convert -size 320x240 xc:'#204060' -fill '#FF8000' -draw 'rectangle 10,20 109,69' \
                "$folder/pattern.png"
            # A window at the origin: Wine reads what windows show, not the root's background.
            DISPLAY=":$number" setsid display -geometry +0+0 -borderwidth 0 "$folder/pattern.png" \
                </dev/null >/dev/null 2>&1 &
            echo $! >"$folder/picture-pid"
            for _ in $(seq 100); do
                if DISPLAY=":$number" xwd -root -silent 2>/dev/null |
                    convert xwd:- -format '%[pixel:p{50,40}]' info: 2>/dev/null |
                    grep -q 'srgb(255,128,0)'; then
                    echo ":$number" >"$folder/display"
                    exit 0
                fi
                sleep 0.1
            done
        fi
        kill "$(cat "$folder/pid")" 2>/dev/null || true
    done
    echo "no X screen could be started" >&2
    exit 1
    ;;
stop)
    for file in "$folder/picture-pid" "$folder/pid"; do
        if [[ -f "$file" ]]; then
            kill "$(cat "$file")" 2>/dev/null || true
            rm -f "$file"
        fi
    done
    ;;
esac
