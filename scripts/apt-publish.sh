#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Uploads the apt repository that `release.sh --apt` wrote, in the order in
# which a client updating meanwhile sees the old repository or the new one,
# never a mix: every InRelease names only files already there.
#
#   sh scripts/apt-publish.sh TREE DEST [--until STEP]
#
# TREE  the repository, dist/apt.
# DEST  where it is served: HOST:PATH (rsync over ssh), or a folder.
# The steps: 1, the pool, the media and the keys; 2, the indices with their
# by-hash copies; 3, each suite's InRelease; 4, its Release and Release.gpg,
# which only clients without InRelease read. --until STEP stops after STEP,
# for a check. Nothing at DEST is ever deleted: a package stays installable,
# a client still holding the last generation's Release finds its indices
# under by-hash/, and a lost TREE cannot unpublish anything.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
[ $# -eq 2 ] || { [ $# -eq 4 ] && [ "$3" = --until ]; } \
    || fail "usage: sh scripts/apt-publish.sh TREE DEST [--until STEP]"
tree=${1%/}
dest=${2%/}
until=${4:-4}
[ -f "$tree/vireta-archive-keyring.pgp" ] && [ -d "$tree/dists" ] \
    || fail "$tree is no repository that scripts/apt-repository.sh wrote"
sh scripts/install-missing.sh rsync

rsync -a "$tree/pool" "$tree/media" "$tree"/vireta-archive-keyring.* "$dest/"
echo "1: pool, media and keys"
[ "$until" -gt 1 ] || exit 0
rsync -a --exclude='/*/InRelease' --exclude='/*/Release' --exclude='/*/Release.gpg' "$tree/dists/" "$dest/dists/"
echo "2: indices, with by-hash"
[ "$until" -gt 2 ] || exit 0
rsync -a --include='/*/' --include='/*/InRelease' --exclude='*' "$tree/dists/" "$dest/dists/"
echo "3: InRelease"
[ "$until" -gt 3 ] || exit 0
rsync -a --include='/*/' --include='/*/Release' --include='/*/Release.gpg' --exclude='*' "$tree/dists/" "$dest/dists/"
echo "4: Release and Release.gpg"
