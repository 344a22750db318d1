#!/bin/sh
# Installs what is missing, builds, and starts the calculator.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: start Vireta from a desktop session, or run 'xvfb-run -a build/app/vireta' (package xvfb) or 'QT_QPA_PLATFORM=offscreen build/app/vireta'." >&2
    exit 1
fi
exec build/app/vireta "$@"
