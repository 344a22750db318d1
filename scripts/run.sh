#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the calculator: first checks that there is a display to show it on,
# then installs what is missing, builds the program alone (the tests wait
# for scripts/test.sh), and runs build/app/vireta.
set -eu
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'END'
No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Vireta's window
has nowhere to open. Nothing was installed or built.
Run this command again from a desktop session (or over 'ssh -X'), or show the
window on a virtual X display, where it runs until you press Ctrl+C:
    sh scripts/install-missing.sh xvfb xauth
    sh scripts/setup.sh vireta
    xvfb-run -a build/app/vireta
END
    exit 1
fi
sh scripts/setup.sh vireta
exec build/app/vireta "$@"
