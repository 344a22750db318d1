#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""GNOME Software, as a user meets Vireta in it, in a root where Vireta's
apt repository is set up and PackageKit runs on the system bus: searched for
"HbA1c", it lists Vireta with its summary and its icon from the repository's
AppStream data; Vireta's page shows its screenshots, fetched from the
repository's media; its Install button installs the package through
PackageKit; and its Open button then starts Vireta, whose window appears.

GNOME Software runs on an X display of its own (Xvfb) with a session bus,
and is read and worked through the accessibility tree, as a screen reader
does. A screenshot of the search and of the page is kept in FOLDER.

    python3 scripts/session.py run --screen 1280x900x24 dbus-run-session -- \\
        python3 ci/gnome-software.py FOLDER
"""
import os
import subprocess
import sys
import time

import pyatspi

from checks import check, failures

APP = "app.orbelle.Vireta"
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
log = open(os.path.join(folder, "gnome-software.log"), "w")


def wait_for(find, timeout=180):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found:
            return found
        time.sleep(0.5)
    return None


def software():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "gnome-software":
            return app
    return None


def find(role, name=None, contains=None):
    app = software()
    if app is None:
        return None
    return pyatspi.findDescendant(
        app, lambda o: o is not None and o.getRole() == role and o.getState().contains(pyatspi.STATE_SHOWING)
        and (name is None or o.name == name) and (contains is None or contains in (o.name or "")))


def labels():
    app = software()
    if app is None:
        return []
    return [o.name for o in pyatspi.findAllDescendants(
        app, lambda o: o is not None and o.getRole() == pyatspi.ROLE_LABEL and o.getState().contains(pyatspi.STATE_SHOWING))]


def shot(name):
    path = os.path.join(folder, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    print("screenshot: " + path, flush=True)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "activate", "press"):
            action.doAction(i)
            return
    action.doAction(0)


def gnome_software(*args):
    return subprocess.Popen(["gnome-software", "--verbose", *args], stdout=log, stderr=subprocess.STDOUT,
                            env=dict(os.environ, GSK_RENDERER="cairo", G_MESSAGES_DEBUG="all"))


def installed():
    status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "vireta"], capture_output=True, text=True)
    return status.stdout == "install ok installed"


summary = subprocess.run(["appstreamcli", "get", APP], capture_output=True, text=True).stdout
summary = next((line.split(": ", 1)[1] for line in summary.splitlines() if line.startswith("Summary: ")), None)
if not check(summary is not None, "the AppStream data that apt fetched has Vireta's summary"):
    sys.exit(1)
check(not installed(), "vireta is not installed before GNOME Software installs it")

# The search, as typed in the search box.
process = gnome_software("--search=HbA1c")
row = wait_for(lambda: "Vireta" in labels() and summary in labels())
check(row is not None, f'GNOME Software lists Vireta, "{summary}", for "HbA1c"') \
    or print("labels shown:", labels())
time.sleep(3)
shot("gnome-software-search.png")
log.flush()
# The icons it considered for Vireta, of which one must be on disk: the
# repository's, from the icon tarball apt fetched.
icons = [line.split("(", 1)[1].split(")", 1)[0] for line in open(log.name)
         if "Considering icon of type GFileIcon (" in line and "vireta_app.orbelle.Vireta.png" in line]
found = [icon for icon in icons if icon.startswith("/var/lib/") and os.path.isfile(icon)]
check(bool(found), "its icon is the repository's, from the icon tarball apt fetched: "
      + (found[0] if found else f"none of {sorted(set(icons))} exists"))

# The app's page: its screenshots, and the Install button.
subprocess.run(["gnome-software", "--details=" + APP], stdout=log, stderr=subprocess.STDOUT)
install = wait_for(lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Install"))
check(install is not None, "Vireta's page has an Install button")
fetched = wait_for(lambda: open(log.name).read().count("screenshots/image-") >= 3 and os.path.isdir(
    os.path.expanduser("~/.cache/gnome-software/screenshots")), timeout=60)
time.sleep(5)
cached = []
for top, _, files in os.walk(os.path.expanduser("~/.cache/gnome-software/screenshots")):
    cached += [os.path.join(top, f) for f in files]
check(len(cached) >= 1, f"its page fetched the screenshots from the repository ({len(cached)} cached)")
shot("gnome-software-page.png")

if install is not None:
    press(install)
    done = wait_for(lambda: installed() and find(pyatspi.ROLE_PUSH_BUTTON, "Open"), timeout=300)
    check(installed(), "Install installed vireta through PackageKit")
    open_button = find(pyatspi.ROLE_PUSH_BUTTON, "Open")
    if check(open_button is not None, "the page then offers Open"):
        press(open_button)
        window = wait_for(lambda: subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                                                 text=True).stdout.count('"Vireta"'), timeout=60)
        check(bool(window), "Open started Vireta: its window is on the display")
        time.sleep(2)
        shot("gnome-software-opened.png")

subprocess.run(["gnome-software", "--quit"], stdout=log, stderr=subprocess.STDOUT)
process.wait(timeout=30)
sys.exit(1 if failures else 0)
