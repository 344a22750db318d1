#!/bin/sh
# Takes the README's screenshots of the real program on a virtual X display:
# the main window in the light and the dark theme, each with a calculation
# shown, and the help dialog. Usage: sh scripts/screenshots.sh [program]
# (default build/app/vireta, else the installed vireta). PNGs go to docs/.
set -eu
if [ $# -gt 0 ]; then
    program=$(realpath "$1")
    set -- "$program"
fi
cd "$(dirname "$0")/.."

if [ -z "${VIRETA_SHOTS_DISPLAY:-}" ]; then
    sh scripts/install-missing.sh xvfb xauth xdotool x11-utils imagemagick
    exec env VIRETA_SHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" sh "$PWD/scripts/screenshots.sh" "$@"
fi

program="${1:-}"
if [ -z "$program" ]; then
    if [ -x build/app/vireta ]; then program=build/app/vireta; else program=$(command -v vireta); fi
fi
mkdir -p docs

# A fresh settings folder: the dark-mode tick below must never reach the
# user's own preference.
config=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$config"
}
trap cleanup EXIT

window_named() {
    for _ in $(seq 50); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    echo "No window named '$1' appeared." >&2
    return 1
}

# Clicks at a point of the fixed 445 x 640 main window, as a user would.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.15
}
# Keypad key centres (the grid is the same in every state of the window).
key() {
    case "$1" in
        7) click 101 405 ;; 8) click 181 405 ;; 9) click 261 405 ;; C) click 341 405 ;;
        4) click 101 469 ;; 5) click 181 469 ;; 6) click 261 469 ;;
        1) click 101 533 ;; 2) click 181 533 ;; 3) click 261 533 ;; =) click 341 533 ;;
        0) click 101 597 ;; .) click 181 597 ;;
    esac
}
shoot() {
    sleep 0.5
    import -window "$1" "docs/$2"
    echo "docs/$2"
}

XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb "$program" &
pid=$!
window=$(window_named Vireta)
sleep 0.5

# Light: the eAG for an HbA1c of 7 %.
click 247 296            # Calculate eAG
key 7; key =
shoot "$window" vireta-light.png

# The help dialog, opened with F1 like a user would.
xdotool windowfocus --sync "$window"
xdotool key F1
help=$(window_named Help)
shoot "$help" vireta-help.png
xdotool windowfocus --sync "$help"
xdotool key Escape
sleep 0.3

# Dark: the HbA1c for 154 mg/dl, then shown in UK units.
click 349 353            # Dark Mode
click 365 296            # Calculate HbA1c
key C; key 1; key 5; key 4; key =
click 24 353             # UK (IFCC)
shoot "$window" vireta-dark.png
