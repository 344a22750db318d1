#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed Vireta in the desktops Debian installs, each run headless as
a user would meet it: GNOME Shell on Wayland and KWin on Wayland. Run as root
in a Debian root that holds the vireta package and the desktops (see
ci/desktops.sh, which makes it); the sessions run as a normal user.

    desktops.py OUTDIR [DESKTOP...]

DESKTOP is gnome, gnome-scale2 or kwin; all three without any.

Asserts what a user sees: the window native on Wayland and matched to its
desktop entry, its content 445 x 640 and centred whatever the desktop asks
(maximise, full screen), the help attached and modal, the title bar's colour
in each theme, and the size at scale 2. Leaves a screenshot of each state in
OUTDIR, and exits 1 if anything failed.
"""

import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# session.py, in scripts/, starts every session the project uses.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from session import Session, wait_until  # noqa: E402
from checks import check, failures  # noqa: E402
from points import POINTS  # noqa: E402

WIDTH, HEIGHT = 445, 640
# Qt's adwaita title bar, which Qt draws on GNOME: a border of 1 pixel round
# the window, and a bar of 38 within it above the content (left, top, right,
# bottom; measured on Qt 6.8).
ADWAITA_BORDERS = (1, 39, 1, 1)
DESKTOP_FILE = "/usr/share/applications/app.orbelle.Vireta.desktop"
USER = "vireta-desktops"


def magick(*args):
    return subprocess.run(["convert", *args], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode().strip()


def pixel(png, x, y):
    """The colour of one pixel of a screenshot, as #RRGGBB."""
    text = magick(png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-")
    return re.search(r"#[0-9A-F]{6}", text.split("\n")[-1]).group(0)


def crop(png, x, y, width, height, out):
    magick(png, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", out)


def size(png):
    return magick(png, "-format", "%w %h", "info:")


def differs(a, b):
    """Pixels that differ between two images of one size (ImageMagick's AE)."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    return result.stdout.decode().split()[0]


def dark(colour):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.299 * r + 0.587 * g + 0.114 * b < 128


def connect(env):
    """A connection to the session's bus."""
    return Gio.DBusConnection.new_for_address_sync(
        env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def call(bus, dest, path, interface, method, signature=None, args=None, reply=None):
    return bus.call_sync(dest, path, interface, method, GLib.Variant(signature, args) if signature else None,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 30000,
                         None).unpack()


class Gnome:
    """A headless GNOME Shell session of the user, driven through its D-Bus
    interface in unsafe mode (Eval), its screenshot service and Clutter's
    virtual input devices."""

    def __init__(self, folder, env):
        self.session = Session(folder, env)
        self.env = self.session.env
        self.bus = None

    def call(self, *args, **named):
        return call(self.bus, *args, **named)

    def eval(self, code):
        """The value of a JavaScript expression evaluated in the shell, which
        gives it as JSON."""
        ok, text = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                             "(s)", (code,), "(bs)")
        if not ok:
            raise RuntimeError("Eval %s: %s" % (code[:60], text))
        return json.loads(text) if text else None

    def unsafe(self):
        try:
            return self.eval("global.context.unsafe_mode") is True
        except (GLib.Error, RuntimeError):
            return False

    def start(self, monitor="1920x1080"):
        # As gnome-session sets it: GNOME's own defaults (attached modal
        # dialogs among them) hold only where it names GNOME.
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        self.session.start_bus()
        self.gsettings("org.gnome.shell", "enabled-extensions", "['%s']" % EXTENSION)
        # Windows appear, move and change at once, so shots show them done.
        self.gsettings("org.gnome.desktop.interface", "enable-animations", "false")
        self.bus = connect(self.env)
        shell = self.session.start(["gnome-shell", "--headless", "--wayland", "--virtual-monitor", monitor],
                                   "gnome-shell", {"XDG_SESSION_TYPE": "wayland"})
        wait_until(lambda: shell.poll() is not None or self.unsafe(), 60, "GNOME Shell in unsafe mode")
        if shell.poll() is not None:
            raise RuntimeError("gnome-shell ended: " + self.session.output("gnome-shell")[-3000:])
        # What the session gives the programs it starts.
        self.env.update(XDG_SESSION_TYPE="wayland",
                        **{name: self.eval("imports.gi.GLib.getenv('%s')" % name)
                           for name in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")})
        self.eval(JS_HELPERS)
        self.hide_overview()
        # The first event of each new virtual device is dropped, and the
        # first click: both on the empty desktop.
        self.eval("vireta.move(global.screen_width - 10, global.screen_height - 10)")
        self.eval("vireta.click(1)")
        self.eval("vireta.key('Shift_L')")

    def hide_overview(self):
        """The session starts in the Overview, and a new monitor set-up
        brings it back."""
        wait_until(lambda: self.eval("(Main.overview.hide(), Main.overview.visible)") is False, 30,
                   "the Overview to close")

    def gsettings(self, schema, key, value):
        subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)

    def close(self):
        self.session.close()

    def window(self, title="Vireta"):
        return self.eval("vireta.facts(%s)" % json.dumps(title))

    def screenshot(self, path, window=False):
        """The screen, or the focused window as GNOME draws it (title bar and
        shadow included)."""
        if window:
            args = ("ScreenshotWindow", "(bbbs)", (True, False, False, path))
        else:
            args = ("Screenshot", "(bbs)", (False, False, path))
        ok, _ = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                          "org.gnome.Shell.Screenshot", *args, "(bs)")
        if not ok:
            raise RuntimeError("no screenshot " + path)
        return path


# Helpers in the shell, reached from Eval as vireta.NAME.
JS_HELPERS = r"""(() => {
const {Meta, Shell, Clutter, GLib} = imports.gi;
const seat = Clutter.get_default_backend().get_default_seat();
const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
const now = () => GLib.get_monotonic_time();
const find = title => global.get_window_actors().map(a => a.meta_window)
    .find(w => w.get_title() === title);
globalThis.vireta = {
    facts(title) {
        const w = find(title);
        if (!w)
            return null;
        const f = w.get_frame_rect(), b = w.get_buffer_rect();
        const area = w.get_work_area_current_monitor();
        const app = Shell.WindowTracker.get_default().get_window_app(w);
        const parent = w.get_transient_for();
        return {
            wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
            app: app ? app.get_id() : null,
            frame: [f.x, f.y, f.width, f.height], buffer: [b.x, b.y, b.width, b.height],
            area: [area.x, area.y, area.width, area.height],
            scale: global.display.get_monitor_scale(w.get_monitor()),
            maximized: w.get_maximized(), fullscreen: w.is_fullscreen(),
            resizable: w.resizeable, canMaximize: w.can_maximize(),
            modal: w.get_window_type() === Meta.WindowType.MODAL_DIALOG,
            attached: w.is_attached_dialog(), parent: parent ? parent.get_title() : null,
            focused: w.has_focus(),
        };
    },
    activate(title) { find(title).activate(global.get_current_time()); return true; },
    maximize(title) { find(title).maximize(Meta.MaximizeFlags.BOTH); return true; },
    unmaximize(title) { find(title).unmaximize(Meta.MaximizeFlags.BOTH); return true; },
    move(x, y) { pointer.notify_absolute_motion(now(), x, y); return true; },
    click(count) {
        for (let i = 0; i < count; i++) {
            pointer.notify_button(now(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
            pointer.notify_button(now(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
        }
        return true;
    },
    key(name) {
        const keyval = Clutter[`KEY_${name}`];
        keyboard.notify_keyval(now(), keyval, Clutter.KeyState.PRESSED);
        keyboard.notify_keyval(now(), keyval, Clutter.KeyState.RELEASED);
        return true;
    },
};
return true;
})()"""

# A test-only extension that lets the check call Eval and read the windows:
# GNOME Shell allows them in unsafe mode only.
EXTENSION = "vireta-unsafe@orbelle.app"
EXTENSION_FILES = {
    "metadata.json": json.dumps({"uuid": EXTENSION, "name": "Unsafe mode for Vireta's check",
                                 "description": "Test only", "shell-version": ["48"]}),
    "extension.js": """import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
""",
}


def install_extension():
    folder = os.path.expanduser("~/.local/share/gnome-shell/extensions/" + EXTENSION)
    os.makedirs(folder, exist_ok=True)
    for name, text in EXTENSION_FILES.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)


def launch(env):
    """Starts Vireta from its desktop entry, as a desktop's menu does."""
    subprocess.run(["gio", "launch", DESKTOP_FILE], env=env, check=True, stdin=subprocess.DEVNULL)


def settle(read, timeout=10):
    """The value READ returns once two readings half a second apart agree."""
    last = read()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = read()
        if now == last:
            return now
        last = now
    return last


class GnomeCheck:
    """Vireta in a GNOME Shell session, from its start to the screenshots."""

    def __init__(self, desk, out):
        self.desk, self.out = desk, out

    def facts(self, title="Vireta"):
        return settle(lambda: self.desk.window(title))

    def wait_window(self, title):
        """The window's facts, once it is there and has the focus."""
        wait_until(lambda: self.desk.window(title) is not None, 30, "the window " + title)

        def focused():
            if self.desk.window(title)["focused"]:
                return True
            self.desk.eval("vireta.activate(%s)" % json.dumps(title))
            return False

        wait_until(focused, 10, "the window %s to have the focus" % title)
        return self.facts(title)

    def content(self, w):
        """The content's place on the screen, in logical pixels: the frame
        without the title bar and border that Qt's adwaita decoration draws
        around it."""
        x, y, width, height = w["frame"]
        left, top, right, bottom = ADWAITA_BORDERS
        return x + left, y + top, width - left - right, height - top - bottom

    def click(self, w, name, count=1):
        """Clicks a point of the content (named in POINTS) or, given as x, y,
        of the screen."""
        if name in POINTS:
            x, y = POINTS[name]
            left, top = self.content(self.desk.window())[:2]
            name = (left + x, top + y)
        # The pointer first, and the press once mutter has found the window
        # under it: a press right after a move can go where it was before.
        self.desk.eval("vireta.move(%d, %d)" % name)
        time.sleep(0.5)
        self.desk.eval("vireta.click(%d)" % count)
        time.sleep(0.4)

    def shot(self, name, window=False):
        # Nothing drawn hovered; the top left corner would open the Overview.
        self.desk.eval("vireta.move(global.screen_width - 10, global.screen_height - 10)")
        time.sleep(0.6)
        return self.desk.screenshot(os.path.join(self.out, name), window)

    def title_colour(self, w, png):
        """The title bar's colour, left of its title, on a shot of the screen."""
        x, y = w["frame"][:2]
        return pixel(png, x + 12, y + ADWAITA_BORDERS[1] // 2)

    def same_size(self, w, what):
        width, height = self.content(w)[2:]
        return check((width, height) == (WIDTH, HEIGHT), "GNOME: %s leaves the content 445 x 640" % what,
                     "content %d x %d, maximized %s" % (width, height, w["maximized"]))

    def report_title(self, theme, w, png, gnome_style="default"):
        # Qt's adwaita title bar takes its colours from the desktop portal's
        # colour scheme alone: it follows GNOME's style, and no application
        # can tell it otherwise.
        colour = self.title_colour(self.desk.window(), png)
        check(dark(colour) == (gnome_style == "dark"),
              "GNOME: the title bar follows GNOME's %s style, with Vireta's %s theme" % (gnome_style, theme),
              "title bar %s" % colour)

    def user_shot(self, w, name):
        """A shot for users of the focused window W, its content compared
        with the project's shot of the same name in docs/: one of these, or
        a shot of the content alone (as ci/screenshots.sh takes them)."""
        path = self.shot(name, window=True)
        x, y, width, height = self.content(w)
        left, top = x - w["buffer"][0], y - w["buffer"][1]
        docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", name)
        content, reference = path + ".content.png", path + ".docs.png"
        crop(path, left, top, width, height, content)
        if size(docs) == size(path):
            crop(docs, left, top, width, height, reference)
        else:
            shutil.copy(docs, reference)
        check(differs(content, reference) == "0", "GNOME: %s's content as in docs/" % name,
              "%s pixels differ" % differs(content, reference))
        os.remove(content)
        os.remove(reference)
        return path

    def maximise_requests(self, w):
        x, y, width, height = w["frame"]
        bar = ADWAITA_BORDERS[1]
        # A double-click on the title bar, left of the title: GNOME's default
        # action maximises.
        self.click(w, (x + 40, y + bar // 2), 2)
        time.sleep(1)
        after = self.facts()
        self.shot("gnome-double-click.png")
        self.same_size(after, "a title-bar double-click")
        if after["maximized"]:
            self.desk.eval("vireta.unmaximize('Vireta')")
        # What the maximise button, Super+Up or a menu asks of mutter.
        self.desk.eval("vireta.maximize('Vireta')")
        time.sleep(1)
        after = self.facts()
        self.shot("gnome-maximise.png")
        self.same_size(after, "a maximise request")
        self.desk.eval("vireta.unmaximize('Vireta')")
        time.sleep(1)

    def help(self, w):
        self.desk.eval("vireta.activate('Vireta')")
        time.sleep(0.5)
        self.desk.eval("vireta.key('F1')")
        h = self.wait_window("Help")
        print("GNOME: Help %s" % h, flush=True)
        check(h["modal"] and h["attached"] and h["parent"] == "Vireta",
              "GNOME: F1 opens Help attached to Vireta and modal",
              "modal %s, attached %s, parent %s" % (h["modal"], h["attached"], h["parent"]))
        self.user_shot(h, "vireta-help.png")
        self.desk.eval("vireta.key('Escape')")
        wait_until(lambda: self.desk.window("Help") is None, 10, "Help to close")


def gnome(folder, out):
    desk = Gnome(folder, None)
    try:
        desk.start()
        run = GnomeCheck(desk, out)
        launch(desk.env)
        w = run.wait_window("Vireta")
        print("GNOME: Vireta %s" % w, flush=True)
        check(w["wayland"], "GNOME: Vireta is a Wayland client")
        check(w["app"] == "app.orbelle.Vireta.desktop", "GNOME: matched to app.orbelle.Vireta.desktop",
              w["app"])
        run.same_size(w, "opening")
        # Wayland leaves the placing to mutter: it centres the frame on the
        # screen, or on the work area below the top bar once it has one.
        x, y, width, height = w["frame"]
        ax, ay, aw, ah = w["area"]
        check(abs(2 * x + width - 2 * ax - aw) <= 1 and
              (abs(2 * y + height - 2 * ay - ah) <= 1 or abs(2 * y + height - ay - ah) <= 1),
              "GNOME: the window centred", "frame %s in the work area %s" % (w["frame"], w["area"]))
        opened = run.shot("gnome-opened.png")
        run.report_title("light", w, opened)
        # The README's light shot: the eAG for an HbA1c of 7 %.
        # The first click into the window reaches no control: on an empty spot.
        for name in ("nothing", "eAG", "7", "="):
            run.click(w, name)
        run.user_shot(desk.window(), "vireta-light.png")
        run.maximise_requests(w)
        run.help(w)
        # GNOME's dark style, Vireta's light theme.
        desk.gsettings("org.gnome.desktop.interface", "color-scheme", "prefer-dark")
        time.sleep(1.5)
        run.report_title("light", w, run.shot("gnome-dark-style.png"), "dark")
        run.click(w, "Dark Mode")
        run.report_title("dark", w, run.shot("gnome-dark-style-dark.png"), "dark")
        desk.gsettings("org.gnome.desktop.interface", "color-scheme", "default")
        time.sleep(1.5)
        run.report_title("dark", w, run.shot("gnome-dark.png"))
        # The README's dark shot: the HbA1c for 154 mg/dl, then in UK units.
        for name in ("HbA1c", "C", "1", "5", "4", "=", "UK"):
            run.click(w, name)
        run.user_shot(desk.window(), "vireta-dark.png")
    finally:
        desk.close()


def set_scale(desk, scale):
    """Sets the one monitor's scale, as GNOME's Settings would."""
    config = ("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
              "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = desk.call(*config, "GetCurrentState", None, None,
                                       "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
    connector = monitors[0][0][0]
    mode = next(m[0] for m in monitors[0][1] if m[6].get("is-current"))
    desk.call(*config, "ApplyMonitorsConfig", "(uua(iiduba(ssa{sv}))a{sv})",
              (serial, 1, [(0, 0, float(scale), 0, True, [(connector, mode, {})])], {}))
    time.sleep(1)
    desk.hide_overview()


def gnome_scale2(folder, out):
    """Scale 2 on a HiDPI screen, and on a 1920 x 1080 screen (where the
    window is taller than the screen's 540 logical pixels)."""
    for monitor in ("2880x1800", "1920x1080"):
        with tempfile.TemporaryDirectory(dir=folder) as inner:
            desk = Gnome(inner, None)
            try:
                desk.start(monitor)
                set_scale(desk, 2)
                launch(desk.env)
                run = GnomeCheck(desk, out)
                w = run.wait_window("Vireta")
                print("GNOME %s at scale 2: Vireta %s" % (monitor, w), flush=True)
                run.shot("gnome-%s-scale2.png" % monitor)
                if monitor == "2880x1800":
                    check(w["wayland"] and w["scale"] == 2, "GNOME at scale 2: a Wayland client")
                    # Drawn at scale 2, the window's own image is twice its
                    # logical size; drawn at 1, mutter would stretch it.
                    shot = run.shot("gnome-2880x1800-scale2-window.png", window=True)
                    drawn = [int(n) for n in size(shot).split()]
                    width, height = run.content(w)[2:]
                    check((width, height) == (WIDTH, HEIGHT) and drawn == [2 * n for n in w["buffer"][2:]],
                          "GNOME at scale 2: the content 890 x 1280 physical pixels, drawn at scale 2",
                          "content %d x %d logical, the window drawn %d x %d for %d x %d logical"
                          % (width, height, *drawn, *w["buffer"][2:]))
                else:
                    x, y, width, height = w["frame"]
                    below = y + height - (w["area"][1] + w["area"][3])
                    print("GNOME 1920x1080 at scale 2: the frame placed at %d, %d (logical), %d logical "
                          "pixels below the work area %s" % (x, y, max(below, 0), w["area"]), flush=True)
            finally:
                desk.close()


def kwin(folder, out):
    """Vireta in KWin on Wayland, nested in Xvfb, which the screenshots come
    from: KWin cannot take its own without a GPU."""
    session = Session(folder)
    env = session.env
    try:
        session.start_display("1920x1080x24")
        session.start_bus()
        server = session.start(["kwin_wayland", "--x11-display", env["DISPLAY"], "--width", "1920",
                                "--height", "1080", "--no-lockscreen", "--socket", "vireta-kwin"], "kwin",
                               {"QT_LOGGING_RULES": "kwin_scripting=true"})
        bus = connect(env)

        def up():
            names, = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames", reply="(as)")
            return "org.kde.KWin" in names

        wait_until(lambda: server.poll() is not None or up(), 60, "KWin")
        if server.poll() is not None:
            raise RuntimeError("kwin_wayland ended: " + session.output("kwin")[-3000:])
        app_env = dict(env, WAYLAND_DISPLAY="vireta-kwin", XDG_SESSION_TYPE="wayland",
                       XDG_CURRENT_DESKTOP="KDE")
        # Native on Wayland or nothing: no X display for it to fall back to.
        del app_env["DISPLAY"]
        launch(app_env)
        scripts = [0]

        def script(body):
            """Runs JavaScript in KWin with the window w and returns what it
            gives to answer()."""
            scripts[0] += 1
            name = "vireta%d" % scripts[0]
            path = os.path.join(folder, name + ".js")
            with open(path, "w") as js:
                js.write(KWIN_SCRIPT % (name, body))
            number, = call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                           "(ss)", (path, name), "(i)")
            call(bus, "org.kde.KWin", "/Scripting/Script%d" % number, "org.kde.kwin.Script", "run")
            marker = "VIRETA %s " % name
            wait_until(lambda: marker in session.output("kwin"), 10, "KWin's script")
            line = session.output("kwin").split(marker, 1)[1].split("\n", 1)[0]
            call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "(s)", (name,))
            return json.loads(line)

        def opened(theme):
            wait_until(lambda: script("w !== undefined"), 30, "Vireta's window in KWin")
            time.sleep(1)
            w = script(KWIN_FACTS)
            print("KWin: Vireta in the %s theme %s" % (theme, w), flush=True)
            shot = xwd(env, os.path.join(out, "kwin-%s.png" % theme))
            # Breeze's title bar, left of the title.
            x, y = w["frame"][:2]
            colour = pixel(shot, x + 60, (y + w["client"][1]) // 2)
            # Breeze takes a client's colours only through the KDE platform
            # theme, which Vireta keeps out: the frame stays in Plasma's own.
            check(not dark(colour),
                  "KWin: the title bar stays in Plasma's light colours, with Vireta's %s theme" % theme,
                  "title bar %s" % colour)
            return w

        w = opened("light")
        check(w["desktopFile"] == "app.orbelle.Vireta", "KWin: desktopFileName app.orbelle.Vireta",
              w["desktopFile"])
        check(w["client"][2:] == [WIDTH, HEIGHT], "KWin: content 445 x 640", "client %s" % w["client"])
        x, y, width, height = w["frame"]
        ax, ay, aw, ah = w["area"]
        check(abs(2 * x + width - 2 * ax - aw) <= 1 and abs(2 * y + height - 2 * ay - ah) <= 1,
              "KWin: the window centred", "frame %s in %s" % (w["frame"], w["area"]))
        check(not w["noBorder"] and w["frame"][3] > w["client"][3],
              "KWin: drawn with KWin's frame", "frame %s" % w["frame"])
        check(not w["maximizable"], "KWin: no maximise offered")
        # What the window menu's Fullscreen asks.
        script("(w.fullScreen = true, true)")
        time.sleep(1.5)
        full = script(KWIN_FACTS)
        xwd(env, os.path.join(out, "kwin-full-screen.png"))
        check(full["client"][2:] == [WIDTH, HEIGHT], "KWin: a full-screen request leaves 445 x 640",
              "client %s, full screen %s" % (full["client"], full["fullScreen"]))
        # Vireta again, dark from its stored preference.
        script("(w.closeWindow(), true)")
        wait_until(lambda: script("w === undefined"), 10, "Vireta to close")
        os.makedirs(os.path.expanduser("~/.config/Orbelle"), exist_ok=True)
        with open(os.path.expanduser("~/.config/Orbelle/Vireta.conf"), "w") as conf:
            conf.write("[General]\ndarkMode=true\n")
        launch(app_env)
        opened("dark")
    finally:
        session.close()


def xwd(env, png):
    dump = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True, stdout=subprocess.PIPE).stdout
    subprocess.run(["convert", "xwd:-", png], input=dump, check=True)
    return png


# The window in a KWin script, and the way out of it: a marked line in
# KWin's output.
KWIN_SCRIPT = """const w = workspace.windowList().find(w => w.caption === "Vireta");
const rect = r => [r.x, r.y, r.width, r.height];
print("VIRETA %s " + JSON.stringify(%s));
"""
KWIN_FACTS = """w && {
    frame: rect(w.frameGeometry), client: rect(w.clientGeometry),
    area: rect(workspace.clientArea(KWin.PlacementArea, w)),
    desktopFile: w.desktopFileName, noBorder: w.noBorder, maximizable: w.maximizable,
    fullScreen: w.fullScreen,
}"""


def prepare_root():
    """What a systemd-less root lacks for the sessions, and their user."""
    # A new user each time, with no settings of Vireta's or GNOME's.
    try:
        pwd.getpwnam(USER)
        subprocess.run(["userdel", "--remove", USER], check=True, stderr=subprocess.DEVNULL)
    except KeyError:
        pass
    subprocess.run(["useradd", "--create-home", USER], check=True)
    user = pwd.getpwnam(USER)
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    # Or Xwayland does not start.
    os.chmod("/tmp/.X11-unix", 0o1777)
    # Without logind, gnome-shell must not look for it.
    if os.path.exists("/run/systemd/seats"):
        os.rename("/run/systemd/seats", "/run/systemd/seats.away")
    # A system bus; one left from an earlier run in the root has gone with
    # its processes.
    os.makedirs("/run/dbus", exist_ok=True)
    for stale in ("/run/dbus/pid", "/run/dbus/system_bus_socket"):
        if os.path.exists(stale):
            os.remove(stale)
    subprocess.run(["dbus-daemon", "--system", "--fork"], check=True)
    # A fresh runtime folder: gnome-shell turns the extensions off when it
    # finds the mark of a start that did not last a minute.
    runtime = "/run/user/%d" % user.pw_uid
    shutil.rmtree(runtime, ignore_errors=True)
    os.makedirs(runtime, mode=0o700)
    os.chown(runtime, user.pw_uid, user.pw_gid)
    return user, runtime


def as_user(user, runtime, args):
    """Runs the check's own sessions as the user, with a login's environment."""
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": user.pw_dir, "USER": USER,
           "LOGNAME": USER, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": runtime}

    def become():
        os.setgid(user.pw_gid)
        os.initgroups(USER, user.pw_gid)
        os.setuid(user.pw_uid)

    return subprocess.run([sys.executable, os.path.abspath(__file__), *args], env=env,
                          preexec_fn=become, cwd=user.pw_dir).returncode


def main():
    stages = {"gnome": gnome, "gnome-scale2": gnome_scale2, "kwin": kwin}
    if len(sys.argv) < 2 or not set(sys.argv[2:]) <= set(stages):
        sys.exit("usage: %s OUTDIR [gnome|gnome-scale2|kwin]..." % sys.argv[0])
    if os.getuid() == 0:
        out = os.path.abspath(sys.argv[1])
        user, runtime = prepare_root()
        os.makedirs(out, exist_ok=True)
        os.chown(out, user.pw_uid, user.pw_gid)
        sys.exit(as_user(user, runtime, [out, *sys.argv[2:]]))
    out = sys.argv[1]
    install_extension()
    for name in sys.argv[2:] or stages:
        run = stages[name]
        started = time.monotonic()
        # Vireta as first started, light.
        shutil.rmtree(os.path.expanduser("~/.config/Orbelle"), ignore_errors=True)
        with tempfile.TemporaryDirectory(prefix="vireta-desktop-") as folder:
            try:
                run(folder, out)
            except (RuntimeError, subprocess.CalledProcessError, GLib.Error) as error:
                check(False, "%s: %s" % (name, error))
        print("== %s: %d s" % (name, time.monotonic() - started), flush=True)
    print("screenshots in %s" % out)
    if failures:
        print("FAILED: %d check(s): %s" % (len(failures), "; ".join(failures)))
        sys.exit(1)


if __name__ == "__main__":
    main()
