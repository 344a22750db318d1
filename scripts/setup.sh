#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian/Ubuntu packages that are missing, then configures and
# builds Vireta in ./build: everything, or only the targets named (run.sh
# names the program alone, so a first start waits for no test). git gives the
# build its date, the time of the last commit, as any other clone of the
# commit takes it.
#   sh scripts/setup.sh [TARGET...]
set -eu
cd "$(dirname "$0")/.."

. scripts/common.sh
# shellcheck disable=SC2086
sh scripts/install-missing.sh $build_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
if [ $# -gt 0 ]; then
    cmake --build build --target "$@"
else
    cmake --build build
fi
