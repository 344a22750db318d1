#!/bin/bash
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the real program that tell two builds apart, each session on
# a private virtual X display with fresh settings, configuration and runtime
# folders (scripts/session.sh), so the user's own preference is never read or
# written. The README's shots, as GNOME draws the window, are taken by
# ci/desktops.sh --screenshots.
#
#   ci/screenshots.sh --set [--build DIR] OUTDIR
#       A fixed set of shots of a build, for exact comparison: the window as it
#       opens, with a result shown and the help dialog, light and dark (the
#       dark theme from a stored preference, so no click changes it), plus a
#       hash of the window icon that the X server holds and the platform
#       theme plug-ins loaded (window-THEME.themes). DIR defaults to
#       build-bench.
#   ci/screenshots.sh --compare DIR_A DIR_B
#       AE difference per shot and the icon hashes; exits 1 on any difference.
#
# Before each shot it checks that the window shows what the steps before it
# should have brought (each click changes the part of the window it should,
# the theme is the one asked for), and fails if not: a click that missed
# would otherwise miss alike in both sets of a comparison.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/common.sh
. "$here/scripts/common.sh"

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
        # Newer ImageMagick adds the normalised figure: "0 (0)".
        [ "${ae%% *}" = "0" ] || status=1
    done
    for a in "$2"/*.icon; do
        [ -e "$a" ] || continue
        name="$(basename "$a")"
        if cmp -s "$a" "$3/$name"; then echo "$name: identical"; else echo "$name: DIFFERENT"; status=1; fi
    done
    exit "$status"
fi

sh "$here/scripts/install-missing.sh" xvfb xdotool x11-utils imagemagick python3

[ "${1:-}" = "--set" ] || { echo "usage: $0 --set [--build DIR] OUTDIR | --compare DIR_A DIR_B" >&2; exit 2; }
shift
build="$here/build-bench"
[ "${1:-}" = "--build" ] && { build="$(cd "$2" && pwd)"; shift 2; }
[ $# -eq 1 ] || { echo "usage: $0 --set [--build DIR] OUTDIR" >&2; exit 2; }
out="$(mkdir -p "$1" && cd "$1" && pwd)"
program="$build/app/vireta"
[ -x "$program" ] || { echo "no program at '$program'" >&2; exit 2; }

# session THEME STEPS: runs the program in a session of its own, dark from a
# stored preference when THEME is dark, and then the function STEPS.
session() {
    (
        # shellcheck source=scripts/session.sh
        . "$here/scripts/session.sh"
        if [ "$1" = dark ]; then
            store_dark_preference
        fi
        "$program" >/dev/null 2>&1 &
        pid=$!
        trap 'kill $pid 2>/dev/null || true; cleanup' EXIT
        window=$(window_named Vireta)
        "$2" "$1"
    )
}

# Parts of the fixed 445 x 640 main window: the entry with its caption, and
# the two results.
entry=413x56+16+98
results=413x70+16+172
# The pixels of one part of the window, as a hash.
part() { import -window "$window" -crop "$1" +repage rgb:- | sha256sum; }
# changes PART STEP...: runs the step, and fails unless it changes that part
# of the window, as it does when its click lands.
changes() {
    local where="$1" before
    shift
    before=$(part "$where")
    "$@"
    for _ in $(seq 50); do
        [ "$(part "$where")" != "$before" ] && return 0
        sleep 0.2
    done
    fail "'$*' did not change the window ($where): a click missed its control"
}
# theme_is light|dark: fails unless the window is drawn in that theme (the
# light theme is mostly light, the dark one mostly dark).
theme_is() {
    local mean
    for _ in $(seq 50); do
        mean=$(import -window "$window" -colorspace Gray -format '%[fx:mean]' info:)
        if awk -v m="$mean" -v t="$1" 'BEGIN { exit !((t == "dark") == (m < 0.5)) }'; then
            return 0
        fi
        sleep 0.2
    done
    fail "the window is not in the $1 theme (mean grey level $mean)"
}

# click NAME: clicks a control of the fixed 445 x 640 main window, as a
# user would, at its point in ci/points.py.
click() {
    local at
    at=$(python3 "$here/ci/points.py" "$1")
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $at click 1
    sleep 0.2
}
# Opens the help with F1 and waits for its window.
open_help() {
    xdotool windowfocus --sync "$window"
    press_key F1
    window_named Help
}
# Far from every window, so nothing is drawn hovered.
park() { xdotool mousemove 1900 1060; sleep 0.6; }
shoot() { import -window "$1" "$out/$2"; echo "$out/$2"; }

# The comparison set of one theme.
set_shots() {
    theme_is "$1"
    park
    shoot "$window" "window-$1.png" >/dev/null
    xprop -len 4000000 -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | sha256sum > "$out/window-$1.icon"
    # The platform theme plug-ins the program has loaded, if any.
    { grep -o 'platformthemes/[^ ]*' "/proc/$pid/maps" || true; } | sort -u > "$out/window-$1.themes"
    changes "$entry" click eAG
    changes "$entry" click 7
    changes "$results" click =
    park
    shoot "$window" "result-$1.png" >/dev/null
    help=$(open_help)
    park
    shoot "$help" "help-$1.png" >/dev/null
}

mkdir -p "$out"
session light set_shots
session dark set_shots
ls "$out"
