#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon from its SVG source into the two bundled PNGs.
# Needs rsvg-convert (Debian package librsvg2-bin) and python3.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for size in 512 256; do
    out="$here/../AppIcon-$size.png"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$out" "$here/appicon.svg"
    python3 "$here/unfilter_png.py" "$out" "$out"
    # The bundle promises 8-bit RGBA; fail loudly if the renderer ever differs.
    file "$out" | grep -q "$size x $size, 8-bit/color RGBA" || {
        echo "render.sh: $out is not a $size px 8-bit RGBA PNG" >&2
        exit 1
    }
done
