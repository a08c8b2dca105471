#!/usr/bin/env bash
# An X screen for the Windows capture tests, with a known picture in a window at its origin:
# xvfb_screen.sh start|stop FOLDER. Writes FOLDER/display (":N") and FOLDER/pattern.png; the
# picture is 320 x 240, #204060 with a #FF8000 rectangle from (10, 20) to (109, 69), three
# stripes from y 100 to 189 (#000000 at x 130 to 189, #808080 at 190 to 249, #FFFFFF at 250 to
# 309) and a grey ramp at (10, 100), 100 x 60 pixels, so that no two of its columns match.
set -euo pipefail
action=$1
folder=$2
case "$action" in
start)
    mkdir -p "$folder"
    rm -f "$folder/display"
    rm -f "$folder/number"
    # The server picks a free display number itself and writes it once it accepts clients: two
    # screens started at the same moment would otherwise both take the first free number, and
    # the loser's tests would run on the winner's screen.
    setsid Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 3>"$folder/number" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/pid"
    for _ in $(seq 200); do
        [[ -s "$folder/number" ]] && break
        sleep 0.05
    done
    number=$(tr -dc '0-9' <"$folder/number")
    if [[ -n "$number" ]] && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
        convert -size 320x240 xc:'#204060' -fill '#FF8000' -draw 'rectangle 10,20 109,69' \
            -fill '#000000' -draw 'rectangle 130,100 189,189' \
            -fill '#808080' -draw 'rectangle 190,100 249,189' \
            -fill '#FFFFFF' -draw 'rectangle 250,100 309,189' \
            \( -size 60x100 gradient:'#000000-#C8FF64' -rotate -90 \) \
            -geometry +10+100 -composite -depth 8 "$folder/pattern.png"
        # A window at the origin: Wine reads what windows show, not the root's background.
        # One that no click or key the tests send can close or change: xwud without clicks.
        convert "$folder/pattern.png" -depth 8 "xwd:$folder/pattern.xwd"
        DISPLAY=":$number" setsid xwud -noclick -geometry +0+0 -in "$folder/pattern.xwd" \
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
