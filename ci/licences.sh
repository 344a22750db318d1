#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Every file's copyright and licence as REUSE finds them, and debian/copyright
# against them file by file. Needs reuse 3.1 or later (Debian 13 on).
#   sh ci/licences.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-missing.sh reuse python3-debian
reuse lint
reuse spdx | /usr/bin/python3 -c '
import sys
from debian.copyright import Copyright

# REUSE names licences by SPDX identifier, debian/copyright by Debian short
# name where the two differ.
debian_name = {"GPL-3.0-or-later": "GPL-3+"}
with open("debian/copyright", encoding="utf-8") as f:
    copyright = Copyright(f)
files = {}
for line in sys.stdin:
    key, _, value = line.rstrip("\n").partition(": ")
    if key == "FileName":
        name = value.removeprefix("./")
        files[name] = set()
    elif key == "LicenseInfoInFile" and value != "NOASSERTION":
        files[name].add(debian_name.get(value, value))
wrong = []
for name, licences in sorted(files.items()):
    stanza = copyright.find_files_paragraph(name)
    given = stanza.license.synopsis if stanza else "(none)"
    if {given} != licences:
        found = " and ".join(sorted(licences)) or "none"
        wrong.append(f"{name}: REUSE {found}, debian/copyright {given}")
if wrong:
    sys.exit("debian/copyright disagrees with REUSE:\n  " + "\n  ".join(wrong))
print(f"debian/copyright agrees with REUSE on all {len(files)} files")
'
