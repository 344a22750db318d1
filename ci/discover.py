#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""KDE Discover, as a Plasma user meets Vireta in it, in a root where
Vireta's apt repository is set up and PackageKit runs on the system bus.

    discover.py FOLDER install
        Searched for "HbA1c", Discover lists Vireta with its summary, which
        names HbA1c, and its icon; Vireta's page shows its description and
        the screenshots, fetched from the repository's media; Install
        installs the package through PackageKit; Launch starts Vireta.
    discover.py FOLDER update VERSION
        Once the repository has VERSION, Discover's Updates page offers
        Vireta, and updating installs VERSION.

Discover runs as a Wayland client of KWin, nested in an X display of its own
(Xvfb), which the screenshots come from, with its own session and
accessibility buses (scripts/session.py); it is read and worked through the
accessibility tree, as a screen reader does. Each step prints one line, ok or
FAIL, and a screenshot of it is kept in FOLDER.
"""
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from session import Session, wait_until  # noqa: E402
from checks import check, failures  # noqa: E402

APP = "app.orbelle.Vireta"
SOCKET = "vireta-discover"
folder = os.path.abspath(sys.argv[1])
stage = sys.argv[2]
os.makedirs(folder, exist_ok=True)


def wait_for(find, timeout=180):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.5)
    return None


def dpkg_version():
    status = subprocess.run(["dpkg-query", "-W", "-f", "${Status} ${Version}", "vireta"],
                            capture_output=True, text=True).stdout.split()
    return status[3] if status[:3] == ["install", "ok", "installed"] else None


def appstream(field):
    text = subprocess.run(["appstreamcli", "get", APP], capture_output=True, text=True).stdout
    return next((line.split(": ", 1)[1] for line in text.splitlines() if line.startswith(field + ": ")), None)


class Discover:
    """Discover in a KWin Wayland session of its own, and its
    accessibility tree."""

    def __init__(self):
        self.work = os.path.join(folder, "session-" + stage)
        # The session's runtime folder too, which Qt wants private.
        os.makedirs(self.work, mode=0o700, exist_ok=True)
        os.chmod(self.work, 0o700)
        self.session = Session(self.work, dict(os.environ, XDG_RUNTIME_DIR=self.work))
        self.process = None
        self.shots = 0

    def start(self):
        s = self.session
        s.start_display("1280x900x24", noreset=True)
        s.start_bus()
        s.start_accessibility_bus()
        kwin = s.start(["kwin_wayland", "--x11-display", s.env["DISPLAY"], "--width", "1280", "--height", "900",
                        "--no-lockscreen", "--socket", SOCKET], "kwin", {"QT_LOGGING_RULES": "kwin_scripting=true"})
        wait_until(lambda: kwin.poll() is not None or os.path.exists(os.path.join(self.work, SOCKET)), 60,
                   "kwin_wayland")
        if kwin.poll() is not None:
            raise RuntimeError("kwin_wayland ended: " + s.output("kwin")[-2000:])
        # pyatspi, in this process, finds the buses through these.
        os.environ.update(DISPLAY=s.env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=s.env["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        global pyatspi
        import pyatspi
        # What a Plasma login gives the programs it starts.
        self.app_env = dict(s.env, WAYLAND_DISPLAY=SOCKET, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE",
                            XDG_MENU_PREFIX="plasma-",
                            KDE_FULL_SESSION="true", KDE_SESSION_VERSION="6", QT_QPA_PLATFORM="wayland",
                            QT_QUICK_BACKEND="software", QT_ACCESSIBILITY="1",
                            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        del self.app_env["DISPLAY"]

    def run(self, *args):
        # PackageKit's backend alone: the KDE Store's need the network.
        self.process = self.session.start(["plasma-discover", "--backends", "packagekit-backend", *args], "discover-%d" % len(self.session.processes),
                                          self.app_env)

    def close(self):
        self.session.close()

    def app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name in ("plasma-discover", "discover", "Discover"):
                return app
        return None

    def all(self, role=None, name=None, contains=None, within=None):
        app = within or self.app()
        if app is None:
            return []
        return pyatspi.findAllDescendants(
            app, lambda o: o is not None and (role is None or o.getRole() == role)
            and o.getState().contains(pyatspi.STATE_SHOWING)
            and (name is None or o.name == name) and (contains is None or contains in (o.name or "")))

    def find(self, role=None, name=None, contains=None):
        found = self.all(role, name, contains)
        return found[0] if found else None

    def texts(self, within=None):
        """What the page (or an object of it) shows as text: names of the
        objects showing, and the text of text objects."""
        said = []
        for o in self.all(within=within):
            if o.name:
                said.append(o.name)
            try:
                text = o.queryText()
                said.append(text.getText(0, text.characterCount))
            except NotImplementedError:
                pass
        return said

    def dump(self, name):
        """The accessibility tree as it is, for a step that failed."""
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            def walk(o, depth):
                if o is None or depth > 60:
                    return
                out.write("%s%s %r %s\n" % ("  " * depth, o.getRoleName(), o.name,
                                            "showing" if o.getState().contains(pyatspi.STATE_SHOWING) else ""))
                for i in range(o.childCount):
                    walk(o.getChildAtIndex(i), depth + 1)
            walk(self.app(), 0)
        return path

    def click(self, button):
        """Clicks a button as a user does: the pointer of the X display that
        the nested KWin reads its input from, at the button's place, which
        KWin (the window's) and the accessibility tree (the button's within
        it) give."""
        from gi.repository import Gio, GLib
        script = os.path.join(self.work, "where.js")
        with open(script, "w") as js:
            js.write('const w = workspace.windowList().find(w => w.caption.endsWith("Discover"));\n'
                     'print("VIRETA WHERE " + JSON.stringify(w ? [w.clientGeometry.x, w.clientGeometry.y] : null));\n')
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def call(path, interface, method, args=None, reply=None):
            return bus.call_sync("org.kde.KWin", path, interface, method, args,
                                 GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)

        number = call("/Scripting", "org.kde.kwin.Scripting", "loadScript", GLib.Variant("(ss)", (script, "where")),
                      "(i)").unpack()[0]
        call("/Scripting/Script%d" % number, "org.kde.kwin.Script", "run")
        wait_until(lambda: "VIRETA WHERE " in self.session.output("kwin"), 10, "KWin's script")
        call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", ("where",)))
        where = json.loads(self.session.output("kwin").rsplit("VIRETA WHERE ", 1)[1].split("\n", 1)[0])
        if where is None:
            raise RuntimeError("KWin has no Discover window")
        box = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        x, y = where[0] + box.x + box.width // 2, where[1] + box.y + box.height // 2
        for args in (["mousemove", str(x), str(y)], ["click", "1"]):
            subprocess.run(["xdotool", *args], env=self.session.env, check=True)
            time.sleep(0.5)

    def shot(self, name):
        settle_dialogs(self)
        dump = subprocess.run(["xwd", "-root", "-silent"], env=self.session.env, check=True,
                              stdout=subprocess.PIPE).stdout
        path = os.path.join(folder, name)
        subprocess.run(["convert", "xwd:-", path], input=dump, check=True)
        print("screenshot: " + path, flush=True)
        return path


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "click", "activate", "Toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    action.doAction(0)


def main():
    d = Discover()
    try:
        d.start()
        if stage == "install":
            install(d)
        else:
            update(d, sys.argv[3])
    except RuntimeError as error:
        check(False, str(error))
    finally:
        d.close()
    sys.exit(1 if failures else 0)


class IconWatch:
    """Which of the icons that apt fetched a program opens: an inotify
    watch on each folder of the icon tarballs' cache."""

    IN_OPEN = 0x20

    def __init__(self):
        import ctypes
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        self.folders = {}
        for top in ("/var/lib/swcatalog/icons", "/var/lib/app-info/icons"):
            for folder, _, _ in os.walk(top):
                wd = self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN)
                if wd >= 0:
                    self.folders[wd] = folder

    def opened(self):
        import struct
        paths = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return paths
            at = 0
            while at < len(data):
                wd, _, _, size = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + size].rstrip(b"\0").decode()
                paths.append(os.path.join(self.folders.get(wd, "?"), name))
                at += 16 + size


def packagekit_did(role, affected):
    """PackageKit's record of a transaction of Discover's with the role, in
    which a package was affected so; None if it has none."""
    history = subprocess.run(["pkcon", "--plain", "get-transactions"], capture_output=True, text=True).stdout
    for block in history.split("Transaction:")[1:]:
        lines = [line.strip() for line in block.splitlines()]
        if "Role: " + role in lines and any("discover" in line for line in lines if line.startswith("Command line:")):
            found = [line[2:] for line in lines if line.startswith("- " + affected)]
            if found:
                return "%s by %s: %s" % (role, next(line for line in lines if line.startswith("Command line:")),
                                         found[-1])
    return None


def settle_dialogs(d):
    """Discover's own word of something that went wrong: its Update Issue
    dialog, with the technical details, said and closed."""
    dialog = d.find(pyatspi.ROLE_DIALOG, "Update Issue")
    if dialog is None:
        return
    details = d.find(pyatspi.ROLE_PUSH_BUTTON, "See Technical Details")
    if details is not None:
        press(details)
        time.sleep(2)
    said = []
    for shown in d.all(pyatspi.ROLE_DIALOG):
        if shown.name:
            said += [t for t in d.texts(shown) if t and t not in said]
    print("note: Discover shows \"Update Issue\": %s" % " | ".join(said), flush=True)
    for close in d.all(pyatspi.ROLE_PUSH_BUTTON, "Close"):
        press(close)
    time.sleep(1)


def icon_drawn(icon, shot):
    """The icon's commonest vivid colour, how many of its pixels have it,
    and how many of the screenshot's do."""
    histogram = subprocess.run(["convert", icon, "-depth", "8", "-format", "%c", "histogram:info:-"],
                               capture_output=True, text=True, check=True).stdout
    colours = []
    for line in histogram.splitlines():
        found = re.match(r"\s*(\d+):\s*\(([\d.,\s]+)\)\s*(#[0-9A-Fa-f]{6})", line)
        if found:
            values = [float(v) for v in found.group(2).split(",")]
            if (len(values) < 4 or values[3] >= 255) and max(values[:3]) - min(values[:3]) > 60:
                colours.append((int(found.group(1)), found.group(3)))
    if not colours:
        return None, 0, 0
    colour = max(colours)[1]

    def pixels(image):
        # Near that colour: the icon is a gradient, and drawn scaled.
        return int(float(subprocess.run(
            ["convert", image, "-background", "black", "-flatten", "-fuzz", "4%", "+transparent", colour,
             "-alpha", "extract", "-format", "%[fx:round(mean*w*h)]", "info:"],
            capture_output=True, text=True, check=True).stdout))

    return colour, pixels(icon), pixels(shot)


def cached_images():
    """Images Discover keeps in its network cache: the screenshots it
    fetched."""
    found = []
    for top, _, files in os.walk(os.path.expanduser("~/.cache")):
        if "mesa_shader" in top:
            continue
        for name in files:
            with open(os.path.join(top, name), "rb") as f:
                if b"\x89PNG" in f.read():
                    found.append(os.path.join(top, name))
    return found


def vireta_window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "vireta":
            return any(app.getChildAtIndex(i) is not None and app.getChildAtIndex(i).name == "Vireta"
                       for i in range(app.childCount))
    return False


def install(d):
    summary = appstream("Summary")
    if not check(summary is not None, "the AppStream data that apt fetched has Vireta's summary", summary):
        return
    check("HbA1c" in summary, "the summary names HbA1c, the word searched for", summary)
    check(dpkg_version() is None, "vireta is not installed before Discover installs it")
    icons = IconWatch()
    d.run("--search", "HbA1c")
    row = wait_for(lambda: d.find(pyatspi.ROLE_LIST_ITEM, "Vireta"))
    shown = row is not None and wait_for(lambda: summary in d.texts(), 10)
    check(bool(shown), 'Discover lists Vireta, "%s", for "HbA1c"' % summary,
          "" if shown else "the tree: " + d.dump("search-tree.txt"))
    time.sleep(3)
    search = d.shot("discover-search.png")
    opened = [p for p in icons.opened() if p.endswith("/vireta_%s.png" % APP)]
    check(bool(opened), "its icon is the repository's, from the icon tarball apt fetched",
          opened[0] if opened else "Discover opened none of the cached icons")
    if opened:
        colour, count, shown = icon_drawn(opened[0], search)
        for _ in range(10):
            if shown >= count / 3:
                break
            time.sleep(2)
            search = d.shot("discover-search.png")
            colour, count, shown = icon_drawn(opened[0], search)
        # Drawn at 48 to 64 pixels: at least a third of its own.
        check(shown >= count / 3, "the icon is drawn on the screen",
              "%d pixels of its %s on the screen, %d in the 64-pixel icon" % (shown, colour, count))
    if row is None:
        return

    # Its page, as a click on the row opens it.
    press(row)
    description = wait_for(lambda: d.find(pyatspi.ROLE_LABEL, contains="Vireta is a small calculator"), 60)
    check(description is not None, "its page shows its description",
          "" if description else "the tree: " + d.dump("page-tree.txt"))
    fetched = wait_for(cached_images, 60) or []
    time.sleep(3)
    check(len(fetched) >= 1, "its page fetched the screenshots from the repository (%d in Discover's cache)"
          % len(fetched))
    d.shot("discover-page.png")

    button = wait_for(lambda: d.find(pyatspi.ROLE_PUSH_BUTTON, contains="Install"), 30)
    if not check(button is not None, "the page offers Install", button.name if button else d.dump("page-tree.txt")):
        return
    press(button)
    wait_for(lambda: dpkg_version() is not None and d.find(pyatspi.ROLE_PUSH_BUTTON, "Launch"), 300)
    done = packagekit_did("install-packages", "installing vireta-")
    check(dpkg_version() is not None and done is not None,
          "Install installed vireta %s through PackageKit" % dpkg_version(), done or "no such transaction of "
          "Discover's in PackageKit's history")
    time.sleep(2)
    d.shot("discover-installed.png")
    launch = d.find(pyatspi.ROLE_PUSH_BUTTON, "Launch")
    if not check(launch is not None, "the page then offers Launch"):
        d.dump("installed-tree.txt")
        return
    # A pointer's click: Discover's accessible Press on this button (it
    # offers two) starts the program twice.
    actions = launch.queryAction()
    print("note: the Launch button's accessible actions: %s" % ", ".join(
        actions.getName(i) for i in range(actions.nActions)), flush=True)
    d.click(launch)
    started = wait_for(vireta_window, 60)
    time.sleep(3)
    running = subprocess.run(["pgrep", "-a", "-x", "vireta"], capture_output=True, text=True).stdout.splitlines()
    check(bool(started) and len(running) == 1, "Launch started Vireta once: its window is on the screen",
          "%d vireta processes: %s" % (len(running), "; ".join(running)))
    d.shot("discover-launched.png")


def update(d, version):
    before = dpkg_version()
    check(before is not None and before != version, "vireta %s is installed, %s published" % (before, version))
    d.run("--mode", "update")

    def offered():
        """What the Updates page says of vireta, once it names VERSION."""
        for heading in d.all(pyatspi.ROLE_HEADING):
            if (heading.name or "").lower() == "vireta" and heading.parent is not None:
                said = [t for t in d.texts(heading.parent) if version in t]
                if said:
                    return "%s: %s" % (heading.name, said[0].split("\x9c")[0])
        return None

    row = wait_for(offered, 60)
    if row is None:
        # Discover lists the updates PackageKit knows of; Refresh asks apt.
        refresh = d.find(pyatspi.ROLE_PUSH_BUTTON, "Refresh")
        if refresh is not None:
            press(refresh)
        row = wait_for(offered, 240)
    check(row is not None, "Discover's Updates page offers vireta %s" % version,
          row or "the tree: " + d.dump("updates-tree.txt"))
    time.sleep(2)
    d.shot("discover-updates.png")
    if row is None:
        return
    button = d.find(pyatspi.ROLE_PUSH_BUTTON, "Update All")
    if not check(button is not None, "the page offers Update All", "" if button else d.dump("updates-tree.txt")):
        return
    press(button)
    wait_for(lambda: dpkg_version() == version, 300)
    done = packagekit_did("update-packages", "installing vireta-") or packagekit_did("update-packages", "updating vireta-")
    check(dpkg_version() == version and done is not None, "Update All brought vireta %s through PackageKit" % version,
          "installed: %s; %s" % (dpkg_version(), done or "no such transaction of Discover's in PackageKit's history"))
    time.sleep(3)
    d.shot("discover-updated.png")


if __name__ == "__main__":
    main()
