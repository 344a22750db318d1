#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: every file says its copyright and licence, as REUSE checks it: an SPDX
# header, or for a file whose content is fixed an entry in REUSE.toml, which
# needs reuse 3.1 or later (Debian 13 on).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-missing.sh reuse
reuse lint
