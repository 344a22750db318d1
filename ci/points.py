#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""Where a user clicks Vireta's controls: points of the main window's
content, which is 445 x 640 in every state, in pixels from its top left
corner. ci/desktops.py imports them; ci/screenshots.sh asks for them:

    python3 ci/points.py NAME
        prints the point's x and y, as "x y"
"""

import sys

POINTS = {"eAG": (247, 296), "HbA1c": (365, 296), "UK": (24, 353), "Dark Mode": (349, 353),
          # The keypad.
          "7": (101, 405), "8": (181, 405), "9": (261, 405), "C": (341, 405),
          "4": (101, 469), "5": (181, 469), "6": (261, 469),
          "1": (101, 533), "2": (181, 533), "3": (261, 533), "=": (341, 533),
          "0": (101, 597), ".": (181, 597),
          # A point of no control, in the caption.
          "nothing": (200, 60)}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in POINTS:
        sys.exit("usage: points.py NAME, where NAME is one of: %s" % ", ".join(POINTS))
    print("%d %d" % POINTS[sys.argv[1]])
