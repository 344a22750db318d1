# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""The one line each check of the desktop drivers prints (desktops.py,
discover.py, gnome-software.py, plasma-orca.py), and the failures, which
each driver counts at its end."""

failures = []


def check(ok, what, detail="", detail_as=" (%s)"):
    """Prints the verdict on WHAT, with DETAIL where given, and returns ok."""
    print("%s: %s%s" % ("ok" if ok else "FAIL", what, detail_as % detail if detail else ""), flush=True)
    if not ok:
        failures.append(what)
    return ok
