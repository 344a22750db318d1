#!/bin/sh
# Installs what is missing, builds, and runs every test on the offscreen platform.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure
