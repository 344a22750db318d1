#!/bin/bash
# Pixel check for start-up changes: takes the same screenshots of a build
# every time (the main window as it opens, the window with a result shown and
# the help dialog, in the light and the dark theme) plus the window icon that
# the X server holds, so that two builds can be compared exactly:
#
#   bench/screenshots.sh [--build DIR] OUTDIR            # take the shots
#   bench/screenshots.sh --compare DIR_A DIR_B           # AE difference per shot
#
# Each theme runs in its own private Xvfb session with a fresh settings
# folder (bench/session.sh); the dark theme comes from a stored preference, so
# no click changes it. The mouse is moved off the window before each shot.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build-bench"
if [ "${1:-}" = "--compare" ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --compare DIR_A DIR_B" >&2; exit 2; }
    status=0
    for a in "$2"/*.png; do
        name="$(basename "$a")"
        b="$3/$name"
        if [ ! -f "$b" ]; then
            echo "$name: missing in $3"; status=1; continue
        fi
        ae=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
        echo "$name: AE $ae"
        [ "$ae" = "0" ] || status=1
    done
    for a in "$2"/*.icon; do
        name="$(basename "$a")"
        if cmp -s "$a" "$3/$name"; then echo "$name: identical"; else echo "$name: DIFFERENT"; status=1; fi
    done
    exit "$status"
fi
[ "${1:-}" = "--build" ] && { build="$2"; shift 2; }
[ $# -eq 1 ] || { echo "usage: $0 [--build DIR] OUTDIR" >&2; exit 2; }
out="$(mkdir -p "$1" && cd "$1" && pwd)"
program="$build/app/vireta"
[ -x "$program" ] || { echo "missing $program" >&2; exit 2; }
for tool in xdotool import compare xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xdotool imagemagick x11-utils)" >&2; exit 2; }
done

shoot_theme() {
    local theme="$1"
    (
        # shellcheck source=bench/session.sh
        . "$here/session.sh"
        if [ "$theme" = dark ]; then
            mkdir -p "$XDG_CONFIG_HOME/Orbelle"
            printf '[General]\ndarkMode=true\n' > "$XDG_CONFIG_HOME/Orbelle/Vireta.conf"
        fi
        "$program" >/dev/null 2>&1 &
        pid=$!
        trap 'kill $pid 2>/dev/null || true; cleanup' EXIT
        window_named() {
            local id
            for _ in $(seq 100); do
                id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
                if [ -n "$id" ]; then echo "$id"; return 0; fi
                sleep 0.1
            done
            echo "no window named '$1'" >&2
            return 1
        }
        window=$(window_named Vireta)
        # Far from every window, so nothing is drawn hovered.
        park() { xdotool mousemove 1900 1060; sleep 0.6; }
        click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }
        park
        import -window "$window" "$out/window-$theme.png"
        xprop -len 4000000 -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | sha256sum > "$out/window-$theme.icon"
        click 247 296   # Calculate eAG
        click 101 405   # 7
        click 341 533   # =
        park
        import -window "$window" "$out/result-$theme.png"
        xdotool windowfocus --sync "$window"
        xdotool key F1
        help=$(window_named Help)
        park
        import -window "$help" "$out/help-$theme.png"
    )
}
shoot_theme light
shoot_theme dark
ls "$out"
