# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca as the screen-reader test runs it and hears it.

Orca runs as its users run it: with speech on where it presents
notifications only then (Orca 48 and later), with speech off on older Orca,
which stalls with speech on and no audio device. Its debug log records what
it would say either way, and the test reads that.

Every difference between the Orca versions tested (43 to 51) is in this
file: how Orca starts, what it remembers from one program to the next, what
it says as the window opens and which Tab it leaves unanswered, and how it
words what it says.
"""

import os
import re
import subprocess
import sys
import time

from session import wait_until

# How each Orca words what it says. Each pattern matches one utterance.

def button(name):
    """A push button: Orca 48 and later say just "button"."""
    return r"^%s (?:push )?button" % re.escape(name)


def check_box(name):
    return r"^%s check box" % re.escape(name)


def radio_button(name):
    """A radio button: Orca 43 says the name alone, and the state and role
    after it; later Orca say the role with the name."""
    return r"^%s\b" % re.escape(name)


def link(name):
    return r"^%s link" % re.escape(name)


def dialog(name):
    """A dialog as it opens: Orca before 51 reads it through, 51 names it."""
    return r"^%s dialog\b" % re.escape(name)


def message(text):
    """A message as Orca speaks it: a notification that appears (Qt before
    6.8) comes with its role, an announcement (Qt 6.8 and later) alone."""
    return r"^(?:notification )?%s\.?$" % re.escape(text)


# The main window: Orca 51 leaves out "frame".
WINDOW = r"^Vireta(?: frame)?\.?$"

# A link, whatever its name. Qt keeps the focus in a label for one Tab after
# its last link, and Orca has nothing to say of that Tab.
LINK = re.compile(r"\blink\.?$")

# Orca says the keys pressed, too: each key that it echoes, as it says it.
# It does not echo the arrow keys, nor (Orca 43) F1.
ECHO = {"Tab": re.compile(r"^tab\.?\s*$", re.I),
        "space": re.compile(r"^space\.?\s*$", re.I)}
ANY_ECHO = re.compile(r"^(?:tab|space|left (?:alt|shift|control)|f1)\.?\s*$", re.I)


# How long Orca's log must stay still for Orca to have finished what it was
# doing: it logs dozens of lines for each event it handles.
QUIET = 0.5

# One utterance in Orca's debug log.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:\{'established'.*)?$", re.M)
# The line with which Orca's log closes each event it has handled (a key, a
# focus change), with or without the time before it.
EVENT_END = re.compile(r"^.*TOTAL PROCESSING TIME.*$", re.M)


class Orca:
    """Orca in a session, and what it said, from its debug log."""

    # What Orca first says of the window, which opens with the focus on its
    # first control, the help button: Orca 48 and later may take the window's
    # activation after that focus and say only the window (Tab then goes on
    # from the button).
    OPENED = r"%s|%s" % (button("Help"), WINDOW)

    def __init__(self, session, python_path):
        self.session = session
        self.python_path = python_path
        self.major = None  # Orca's version, read at the first start
        self.log = None
        self.process = None
        self.starts = 0

    def version(self):
        result = subprocess.run(self.session.command(["orca", "--version"]), env=self.session.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        found = re.search(rb"(\d+)\.\d+", result.stdout)
        if not found:
            raise RuntimeError("orca --version said %r" % result.stdout)
        return int(found.group(1))

    def start(self):
        first = self.major is None
        if first:
            self.major = self.version()
        speech = self.major >= 48
        # A log of each Orca's own, kept with the session.
        self.starts += 1
        self.log = os.path.join(self.session.dir, "orca-%d.log" % self.starts)
        options = ["--debug-file", self.log]
        if not speech:
            options += ["--disable", "speech"]
        # sitecustomize.py, loaded through PYTHONPATH, makes the log line-buffered.
        orca = self.process = self.session.start(self.session.command(["orca"] + options), "orca",
                                                 {"VIRETA_ORCA_LOG": self.log,
                                                  "PYTHONPATH": self.python_path})
        self.wait_for_listener(orca)
        if first:
            print("Orca %s (speech %s)%s" % (self.major, "on" if speech else "off",
                                             " in " + self.session.root if self.session.root else ""),
                  file=sys.stderr)

    def start_for_program(self):
        """Starts Orca for a program about to start, and returns what ends
        it, to call once that program has ended. Each program gets an Orca
        of its own, on every version alike: Orca 48 and later remember
        objects found dead by their Python hash, which a new program's
        objects can take over from a closed one's, and then say nothing when
        one of them takes the focus."""
        self.start()
        return self.stop

    @staticmethod
    def answers_tab_from(focus):
        """Whether Orca says anything of a Tab from the control it last
        named (FOCUS: what it said of it): the Tab that leaves a link's label
        is the one it does not answer (see LINK)."""
        return not any(LINK.search(u) for u in focus)

    def stop(self):
        """Ends Orca, and returns once the registry has let go of what it
        listened to, so that the next Orca is seen to listen anew."""
        self.session.stop(self.process)
        address = self.session.accessibility_bus()
        wait_until(lambda: "object:" not in self.registered_events(address).lower(), 30,
                   "the registry to drop Orca's events")

    def registered_events(self, address):
        return self.session.query(["dbus-send", "--bus=" + address, "--print-reply=literal",
                                   "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                   "org.a11y.atspi.Registry.GetRegisteredEvents"])

    def wait_for_listener(self, orca):
        """Returns once Orca listens: the events it asks the AT-SPI registry
        for have stopped growing for a second. Nothing else here listens."""
        address = self.session.accessibility_bus()
        seen, steady_since = None, None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if orca.poll() is not None:
                raise RuntimeError("Orca ended: " + self.session.output("orca"))
            events = self.registered_events(address)
            if events != seen:
                seen, steady_since = events, time.monotonic()
            elif "object:" in events.lower() and time.monotonic() - steady_since >= 1:
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for Orca to listen")

    def wait_quiet(self, quiet=QUIET, timeout=30):
        """Returns once Orca has logged nothing for QUIET seconds: it has
        finished with every event it had, so that what it says next is of
        what comes next. Keys are handled as they come, ahead of the object
        events queued before them, so a key pressed while Orca still has the
        window's opening to say (Orca 51 says the window, then its focus)
        would take that for its answer."""
        deadline = time.monotonic() + timeout
        size, since = self.mark(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.mark()
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        raise RuntimeError("Orca did not go quiet within %s s" % timeout)

    def mark(self):
        """A place in the log, to read what Orca says after it."""
        try:
            return os.path.getsize(self.log)
        except FileNotFoundError:
            return 0

    def text_since(self, mark):
        try:
            with open(self.log, "rb") as log:
                log.seek(mark)
                return log.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def spoken_since(self, mark):
        """What Orca said since the mark, one utterance an item."""
        return SPEECH.findall(self.text_since(mark))

    def events_since(self, mark):
        """What Orca said since the mark, by event (a key, a focus change):
        a list of what it said of each event it has finished handling, and
        what it has said so far of the one it is handling."""
        parts = EVENT_END.split(self.text_since(mark))
        return [SPEECH.findall(part) for part in parts[:-1]], SPEECH.findall(parts[-1])
