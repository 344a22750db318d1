#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the QtTest suites on
# the offscreen platform, the screen-reader test on an X display of its own.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/setup.sh
# shellcheck disable=SC2086 # a list of packages
sh scripts/install-missing.sh $screenreader_packages
export VIRETA_SCREENREADER_REQUIRED=1  # installed just now, so a skip of that test is a failure
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure
