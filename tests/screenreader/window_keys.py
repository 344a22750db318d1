# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""The keys the program's windows receive, as the X server delivers them.

Orca's words alone cannot tell a key that arrived twice, or not at all, from
a program that did the wrong thing. So beside the program, xev (x11-utils,
installed with xprop) listens to each window that had the focus when the
test pressed a key: a second client's selection of key events on a window
leaves what the program gets unchanged. A step then checks that its key
reached the window once, pressed and released, and says what the window got
when it did not.
"""

import os
import re
import subprocess
import time

from session import wait_until

# One event as xev prints it: its kind, whether a client sent it
# (XSendEvent) rather than the server, and the lines that follow.
EVENT = re.compile(r"^(\w+) event, serial \d+, synthetic (YES|NO), window (0x[0-9a-f]+),\n"
                   r"(.*?)(?=^\S|\Z)", re.M | re.S)
KEY = re.compile(r"\btime (\d+),.*?\bkeycode (\d+) \(keysym 0x[0-9a-f]+, ([^)]+)\)", re.S)
# The property the watch sets on a window to know that xev listens there.
READY = "_VIRETA_KEY_WATCH"
# How long a key sent may take to reach the window before it counts as
# lost, on a loaded machine.
DELIVERY_TIMEOUT = 10


class Event:
    def __init__(self, kind, key, time, synthetic, window):
        self.kind, self.key, self.time, self.synthetic, self.window = kind, key, time, synthetic, window

    def __repr__(self):
        kind = {"KeyPress": "press", "KeyRelease": "release", "FocusIn": "focus in",
                "FocusOut": "focus out"}[self.kind]
        return "%s%s%s" % (self.key + " " if self.key else "", kind,
                           " (sent by a client)" if self.synthetic else "")


def times(n):
    return {0: "no", 1: "once", 2: "twice"}.get(n, "%d times" % n)


class WindowKeys:
    """xev on each window of the session that has had the focus."""

    def __init__(self, session):
        self.session = session
        self.watched = {}  # window id: (xev process, its output file)

    def focus(self):
        """The window that has the focus, or None (none, or the root)."""
        result = subprocess.run(["xdotool", "getwindowfocus"], env=self.session.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        window = result.stdout.decode().strip()
        return "0x%x" % int(window) if result.returncode == 0 and window.isdigit() and int(window) > 1 else None

    def watch_focus(self):
        """Listens to the window that has the focus, if it is not yet
        listened to, and returns once xev hears it. What it receives is
        read from its start: a mark made before does not name it."""
        window = self.focus()
        if window is None or window in self.watched:
            return
        name = "keys-%s" % window
        process = self.session.start(["xev", "-id", window, "-event", "keyboard", "-event", "focus",
                                      "-event", "property"], name)
        path = os.path.join(self.session.dir, name + ".out")
        self.watched[window] = (process, path)
        # xev selects its events once it has started: when it reports the
        # property set after that, it hears every key that comes.
        def listening():
            subprocess.run(["xprop", "-id", window, "-f", READY, "8s", "-set", READY, "1"],
                           env=self.session.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            time.sleep(0.1)
            return process.poll() is not None or READY.encode() in self.read(path)
        try:
            wait_until(listening, 10, "xev to listen to window " + window)
        except RuntimeError:
            pass  # a window closing as the key goes; the report says what was heard

    @staticmethod
    def read(path, offset=0):
        try:
            with open(path, "rb") as out:
                out.seek(offset)
                return out.read()
        except FileNotFoundError:
            return b""

    def since(self, mark):
        """The key and focus events the windows received after the mark,
        window by window, each in the order received, and the mark after
        them."""
        events, after = [], dict(mark)
        for window, (_, path) in self.watched.items():
            offset = mark.get(window, 0)
            # xev writes each event whole, ending in a newline; a last line
            # without one is still being written.
            text = self.read(path, offset).decode(errors="replace")
            text = text[:text.rfind("\n") + 1]
            end = len(text)
            for event in EVENT.finditer(text):
                kind, synthetic, _, rest = event.groups()
                if kind in ("KeyPress", "KeyRelease"):
                    key = KEY.search(rest)
                    if not key or "XFilterEvent" not in rest:
                        end = event.start()  # not yet whole: read it next time
                        break
                    events.append(Event(kind, key.group(3), int(key.group(1)),
                                        synthetic == "YES", window))
                elif kind in ("FocusIn", "FocusOut"):
                    events.append(Event(kind, None, None, synthetic == "YES", window))
            after[window] = offset + len(text[:end].encode())
        return events, after

    def delivery(self, key, mark, wait=DELIVERY_TIMEOUT):
        """Whether the key sent after the mark reached the windows once: None
        if it was pressed there once and no other key was, else what they
        received, said; and the mark after what was read. Waits up to WAIT
        seconds for the key's press and release (a release may go to a
        window that took the focus in between, and not come)."""
        deadline = time.monotonic() + wait
        while True:
            events, after = self.since(mark)
            keys = [e for e in events if e.key]
            pressed = [e for e in keys if e.kind == "KeyPress"]
            # Its press, then its release (a release may come first where
            # a grab replays the press: the server takes it for a repeat).
            kinds = [e.kind for e in keys if e.key == key]
            done = "KeyPress" in kinds and "KeyRelease" in kinds[kinds.index("KeyPress"):]
            if done or len(pressed) > 1 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        if [(e.key, e.synthetic) for e in pressed] == [(key, False)]:
            return None, after
        if not self.watched:
            return "sent %s once, and no window of the session had the focus" % key, after
        presses = {}
        for e in pressed:
            presses[e.key] = presses.get(e.key, 0) + 1
        got = ", ".join("%s %s" % (k, times(n)) for k, n in presses.items()) or "no key"
        start = keys[0].time if keys else 0
        said = ", ".join("%r +%d ms" % (e, e.time - start) if e.key else repr(e) for e in events)
        return "sent %s once, the window received %s (%s; times from the first key event)" % (
            key, got, said or "nothing"), after

    def close(self):
        for process, _ in self.watched.values():
            self.session.stop(process)
        self.watched = {}
