#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""What Orca says of the installed Vireta in Plasma, against what it says
under X11 as the screen-reader test runs it today. Run as root in a Debian
root that holds vireta, Orca and KWin (ci/plasma.sh --orca makes it).

    plasma-orca.py OUTDIR [SESSION...]

SESSION is one of (all three, in this order, without any):
  x11             Xvfb and openbox, keys through XTEST: the screen-reader
                  test's session, whose words the others must match;
  plasma-x11      Plasma's X11 session: kwin_x11 and plasmashell on Xvfb,
                  keys through XTEST;
  plasma-wayland  Plasma on Wayland: kwin_wayland (nested in Xvfb, which
                  the screenshots come from) and plasmashell, Vireta and
                  Orca its Wayland clients, keys through KWin's fake-input
                  protocol (ci/plasma-keys.c), KWin's own input path.

In each, a keyboard user's steps: Vireta opens; 1, 5, 4 and Calculate on
the keypad; the UK units on, Clear, and off again; the mode switched to
eAG, 7 and Calculate, and back; Dark Mode on; F1 for the help and Escape.
Each step prints one line with what Orca said of it, ok where it says what
the screen-reader test expects, and, after the X11 session, each word set
against X11's. A screenshot of each step is kept in OUTDIR; exits 1 if any
step failed or any word differed.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "screenreader"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
sys.dont_write_bytecode = True

import session as sessions  # noqa: E402
from checks import check as checked, failures  # noqa: E402
from harness import ScreenSession  # noqa: E402
from orca_versions import ANY_ECHO, WINDOW, button, check_box, dialog, message, radio_button  # noqa: E402
from session import wait_until  # noqa: E402

# How long Orca may take to answer one key on a loaded machine.
ANSWER_TIMEOUT = 30
# The keys the steps use, as Linux input event codes for KWin's fake input.
EVDEV = {"Tab": 15, "space": 57, "F1": 59, "Escape": 1, "Left": 105, "Right": 106}
MODES = r"%s|%s" % (radio_button("Calculate eAG"), radio_button("Calculate HbA1c"))
# Anything said at all: for the steps whose words X11 alone sets.
ANY = r"\S"
# Orca's echo of a key: left out of the words compared, and reported apart.
ECHOES = re.compile(r"%s|^(?:escape|left|right)\.?\s*$" % ANY_ECHO.pattern, re.I)


def check(ok, what, detail=""):
    """A check's detail here is what Orca said, after a colon."""
    return checked(ok, what, detail, ": %s")


class PlasmaSession(ScreenSession):
    """The screen-reader test's session (display, buses, HOME, Orca), with
    Plasma's compositor and shell in place of openbox where asked."""

    def __init__(self, kind):
        super().__init__()
        self.kind = kind
        self.app_env = {}

    def open(self):
        self.start_display("1280x900x24", noreset=True)
        self.start_bus()
        self.start_accessibility_bus()
        os.environ.update(DISPLAY=self.env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        if self.kind == "x11":
            self.start_window_manager()
            return
        # What a Plasma login sets for everything it starts.
        plasma = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "6",
                  "XDG_MENU_PREFIX": "plasma-", "QT_QUICK_BACKEND": "software"}
        if self.kind == "plasma-x11":
            self.env.update(plasma, XDG_SESSION_TYPE="x11")
            # Compositing off: xwd then shows the frames KWin draws.
            kwin = self.start(["kwin_x11", "--replace"], "kwin", {"KWIN_COMPOSE": "N"})
            wait_until(lambda: kwin.poll() is not None or
                       self.succeeds(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], want="window id"),
                       60, "kwin_x11")
            if kwin.poll() is not None:
                raise RuntimeError("kwin_x11 ended: " + self.output("kwin")[-2000:])
        else:
            socket = "vireta-plasma"
            # KWin's Xwayland, as in a Plasma login: Orca needs an X display
            # (it reads the keyboard map with xkbcomp). KWin gives the
            # programs it starts its address.
            display = os.path.join(self.dir, "xwayland-display")
            kwin = self.start(["kwin_wayland", "--x11-display", self.env["DISPLAY"], "--width", "1280",
                               "--height", "900", "--no-lockscreen", "--socket", socket, "--xwayland",
                               "sh -c 'echo \"$DISPLAY\" >%s.new && mv %s.new %s && exec sleep infinity'"
                               % (display, display, display)], "kwin",
                              {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
            wait_until(lambda: kwin.poll() is not None or os.path.exists(display), 60, "kwin_wayland")
            if kwin.poll() is not None:
                raise RuntimeError("kwin_wayland ended: " + self.output("kwin")[-2000:])
            with open(display) as name:
                xwayland = name.read().strip()
            # Every client of the session is KWin's: Wayland's, and X11's
            # through Xwayland.
            self.env.update(plasma, XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland",
                            DISPLAY=xwayland)
        self.start(["plasmashell", "--no-respawn"], "plasmashell")
        time.sleep(5)

    def key(self, name):
        if self.kind == "plasma-wayland":
            subprocess.run([KEYS, str(EVDEV[name])], env=self.env, check=True, stdin=subprocess.DEVNULL)
        else:
            sessions.key(name, self.env)

    def shot(self, out, name):
        """The whole screen, from Xvfb: the nested KWin's output on Wayland."""
        env = dict(self.env, DISPLAY=os.environ["DISPLAY"])
        dump = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True, stdout=subprocess.PIPE).stdout
        path = os.path.join(out, "%s-%s.png" % (self.kind, name))
        subprocess.run(["convert", "xwd:-", path], input=dump, check=True)
        return path


class Steps:
    """A keyboard user's steps in one session, and what Orca said of each."""

    def __init__(self, session, out):
        self.session, self.orca, self.out = session, session.orca, out
        self.heard = []  # (step, what Orca said of it)

    def said(self, mark):
        return [u for u in self.orca.spoken_since(mark) if not ECHOES.match(u)]

    def echoed(self):
        return [u for u in self.orca.spoken_since(0) if ECHOES.match(u)]

    def key(self, key, pattern):
        """Presses a key once Orca has gone quiet, and returns what it said
        of it once something matches the pattern and it is quiet again; None
        if nothing matched in time."""
        self.orca.wait_quiet()
        mark = self.orca.mark()
        self.session.key(key)
        try:
            wait_until(lambda: any(re.search(pattern, u) for u in self.said(mark)), ANSWER_TIMEOUT,
                       repr(pattern))
        except RuntimeError:
            return None
        self.orca.wait_quiet()
        return self.said(mark)

    def tab_to(self, pattern, limit=30):
        for _ in range(limit):
            said = self.key("Tab", ANY)
            if said is None:
                return None
            if any(re.search(pattern, u) for u in said):
                return said
        return None

    def step(self, name, said, pattern, shot=True):
        self.heard.append((name, said))
        check(said is not None and any(re.search(pattern, u) for u in said),
              "%s: %s" % (self.session.kind, name),
              " | ".join(said) if said else "Orca said nothing that matches %r" % pattern)
        if shot:
            self.session.shot(self.out, re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-"))

    def press(self, name, control, pattern, shot=False):
        """Tab to the control, Space on it, and hear the pattern."""
        reached = self.tab_to(control)
        if reached is None:
            self.step(name, None, control, shot)
            return
        self.step(name, self.key("space", pattern), pattern, shot)

    def choose(self, name, mode, pattern):
        landed = self.tab_to(MODES)
        if landed is None:
            self.step(name, None, MODES)
        elif any(re.search(radio_button(mode), u) for u in landed):
            self.step(name, self.key("space", pattern), pattern)
        else:
            self.step(name, self.key("Left" if mode == "Calculate eAG" else "Right", pattern), pattern)

    def run(self, env):
        mark = self.orca.mark()
        program = self.session.start(["vireta"], "vireta", env)
        try:
            wait_until(lambda: any(re.search(self.orca.OPENED, u) for u in self.said(mark)), 90,
                       "Orca to say the window")
            self.orca.wait_quiet()
            opened = self.said(mark)
        except RuntimeError:
            opened = None
        self.step("the window at open", opened, self.orca.OPENED)
        if opened is None:
            return
        for key, entry in (("1", "1"), ("5", "15"), ("4", "154")):
            self.press("keypad %s: the entry" % key, button(key), message(entry))
        self.press("=: both results", button("Calculate"),
                   message("NGSP HbA1c (%) 6.99, IFCC HbA1c (mmol/mol) 52.93"), shot=True)
        self.press("unit switch: the card", check_box("UK (IFCC)"),
                   message("Enter eAG below (mmol/L) 8.56, NGSP HbA1c (%) 7.00, IFCC HbA1c (mmol/mol) 52.96"),
                   shot=True)
        self.press("Clear: the entry", button("Clear"), message("0"))
        self.press("units back: the card", check_box("UK (IFCC)"), ANY)
        self.choose("mode switch to eAG: the card", "Calculate eAG", message("Enter HbA1c below (%) 0"))
        self.press("keypad 7: the entry", button("7"), message("7"))
        self.press("=: both eAG results", button("Calculate"),
                   message("Calculated eAG (mg/dl) 154.20, Calculated eAG (mmol/L) 8.57"))
        self.choose("mode switch back: the card", "Calculate HbA1c", message("Enter eAG below (mg/dl) 7"))
        self.press("Dark Mode: its state", check_box("Dark Mode"), ANY, shot=True)
        self.step("F1: the help page", self.key("F1", dialog("Help")), dialog("Help"))
        self.step("Escape: the window again", self.key("Escape", WINDOW), WINDOW)
        self.session.stop(program)
        # Not among the words compared: whether Orca heard the keys at all.
        echoes = self.echoed()
        print("%s: Orca echoed %d keys: %s" % (self.session.kind, len(echoes), " ".join(echoes)), flush=True)


def window_named(words):
    """The words with the window's name alone where Orca adds its role: as
    the help closes, Orca 48 names the window again with "frame" or without,
    as its events of the dialog just closed happen to run (it takes the
    dialog for dead or not), whatever the session."""
    return [re.sub(r" frame(\.?)$", r"\1", u) if re.match(WINDOW, u) else u for u in words or []]


def compare(baseline, others):
    """Each step's words in the other sessions against X11's."""
    base = dict(baseline)
    for kind, heard in others.items():
        for name, said in heard:
            want = base.get(name)
            if want is None:
                continue
            same = said is not None and window_named(said) == window_named(want)
            check(same, "%s: %s: the same words as X11" % (kind, name),
                  "same" if said == want else "X11 %s, here %s" % (json.dumps(want), json.dumps(said)))


def build_keys(folder):
    """plasma-keys, built against the fake-input protocol KWin serves."""
    xml = "/usr/share/plasma-wayland-protocols/fake-input.xml"
    for kind, name in (("client-header", "fake-input-client-protocol.h"), ("private-code", "fake-input.c")):
        subprocess.run(["wayland-scanner", kind, xml, os.path.join(folder, name)], check=True)
    binary = os.path.join(folder, "plasma-keys")
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-Werror", "-I" + folder, "-o", binary,
                    os.path.join(HERE, "plasma-keys.c"), os.path.join(folder, "fake-input.c"), "-lwayland-client"],
                   check=True)
    return binary


KEYS = None


def main():
    global KEYS
    kinds = ["x11", "plasma-x11", "plasma-wayland"]
    if len(sys.argv) < 2 or not set(sys.argv[2:]) <= set(kinds):
        sys.exit("usage: %s OUTDIR [%s]..." % (sys.argv[0], "|".join(kinds)))
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    chosen = [k for k in kinds if k in sys.argv[2:]] or kinds
    heard = {}
    for kind in chosen:
        started = time.monotonic()
        session = PlasmaSession(kind)
        try:
            if kind == "plasma-wayland":
                KEYS = build_keys(session.dir)
            session.open()
            session.orca.start()
            env = {"XDG_CONFIG_HOME": os.path.join(session.dir, "vireta-config")}
            steps = Steps(session, out)
            try:
                steps.run(env)
            finally:
                heard[kind] = steps.heard
        except (RuntimeError, subprocess.CalledProcessError) as error:
            check(False, "%s: %s" % (kind, error))
        finally:
            session.close()
            try:
                shutil.copytree(session.dir, os.path.join(out, kind + "-logs"), dirs_exist_ok=True,
                                ignore=shutil.ignore_patterns("bus", "at-spi", "runtime", "cache"))
            except shutil.Error:
                pass  # sockets, which cannot be copied; the logs are
            shutil.rmtree(session.dir, ignore_errors=True)
        print("== %s: %d s" % (kind, time.monotonic() - started), flush=True)
    if "x11" in heard:
        compare(heard["x11"], {k: v for k, v in heard.items() if k != "x11"})
    with open(os.path.join(out, "words.json"), "w") as words:
        json.dump(heard, words, indent=1)
    print("screenshots and Orca's logs in %s" % out)
    if failures:
        print("FAILED: %d check(s): %s" % (len(failures), "; ".join(failures)))
        sys.exit(1)


if __name__ == "__main__":
    main()
