#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs shellcheck over every shell script the project keeps (by name or its
# first line), following what each sources: any finding fails, but the notes
# that .shellcheckrc excludes, each with its reason.
#   sh ci/shellcheck.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-missing.sh shellcheck git
scripts=$(git ls-files | while read -r file; do
    case $file in
        *.sh|.ci/run) echo "$file" ;;
        *) [ "$(head -c 9 "$file")" != '#!/bin/sh' ] || echo "$file" ;;
    esac
done)
# shellcheck disable=SC2086 # a list of files
shellcheck -x $scripts
echo "shellcheck: $(echo "$scripts" | wc -l) shell scripts, no finding"
