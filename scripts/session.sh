# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by every shell script that needs an X session (the screenshots,
# the start-up benchmarks): a private configuration, cache and runtime folder
# under $work (the user's own settings are never read or written, and every
# program sees the same empty state) and a private X display on the xcb
# platform, both removed on exit. Also the helpers the scripts that source it
# share.
work="$(mktemp -d)"
session=""
cleanup() {
    if [ -n "$session" ]; then
        kill "$session" 2>/dev/null || true
        wait "$session" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset QT_ENABLE_HIGHDPI_SCALING QT_AUTO_SCREEN_SCALE_FACTOR QT_SCALE_FACTOR QT_STYLE_OVERRIDE WAYLAND_DISPLAY

# The X session (session.py beside this file, the one way the scripts, tests
# and benchmarks start one) writes its display number once it accepts
# clients, and stays until cleanup ends it.
session_py="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/session.py"
exec 3> "$work/display"
python3 "$session_py" run --screen 1920x1080x24 --display-fd 3 2>"$work/session.log" &
session=$!
exec 3>&-
for _ in $(seq 400); do
    [ -s "$work/display" ] && break
    kill -0 "$session" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "the X session did not start:" >&2
    cat "$work/session.log" >&2
    exit 1
fi
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# window_named NAME: the id of the visible window NAME, once it is mapped.
window_named() { python3 "$session_py" window "$1"; }
# press_key KEY: presses KEY as a user would, with no modifier held.
press_key() { python3 "$session_py" key "$1"; }

# store_dark_preference: the program starts dark, as after a user's toggle.
# The folder, file and key are where the program keeps the preference; their
# one definition is in theme/theme.cpp, which this spelling must follow.
store_dark_preference() {
    mkdir -p "$XDG_CONFIG_HOME/Orbelle"
    printf '[General]\ndarkMode=true\n' > "$XDG_CONFIG_HOME/Orbelle/Vireta.conf"
}
