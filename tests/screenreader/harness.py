# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""The screen-reader test's harness: the session it runs in, what it needs
installed, and the keyboard user's steps that the tests are written in.

A test presses a key only once Orca has reported what the key before it did:
Tab waits until Orca has finished saying the focus it moved to, Space until
Orca says the answer it gives. So a slow machine makes the test slower, never
early. The one Tab that Orca never answers, out of a link's label, is known
(orca_versions.py) and waits only for Orca to have the key.

Before each key Orca has also gone quiet, so that nothing it still had to say
of the window or of the key before is taken for this key's answer; and the
key before is known to have reached the window once (window_keys.py), so a
key lost or doubled on its way is named as such, not met later as a control
Orca never should have named.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
# The X session tool, in scripts/ for the scripts and benchmarks that share it.
sys.path.insert(0, os.path.join(HERE, "../../scripts"))

import namespace  # noqa: E402
import session as sessions  # noqa: E402
from orca_versions import ANY_ECHO, ECHO, Orca  # noqa: E402
from window_keys import DELIVERY_TIMEOUT, WindowKeys  # noqa: E402

# Set where the test must run rather than be skipped (scripts/test.sh and
# CI install what it needs).
REQUIRED = "VIRETA_SCREENREADER_REQUIRED"
# How long Orca may take to answer one key, on a loaded machine.
ANSWER_TIMEOUT = 30
USAGE = "usage: test_screenreader.py [--root DIR] (PATH/TO/vireta [TEST...] | --check)"

# What the test needs, by command and the Debian package that has it, to
# name what to install: the session's programs (run in the other root, with
# --root), then those that run here, then the module. The packages are those
# of the test's Depends in debian/tests/control, which autopkgtest installs
# and the scripts read.
SESSION_NEEDS = [("Xvfb", "xvfb"), ("openbox", "openbox"), ("orca", "orca"),
                 ("dbus-daemon", "dbus"), ("/usr/libexec/at-spi-bus-launcher", "at-spi2-core")]
LOCAL_NEEDS = [("xdotool", "xdotool"), ("xprop", "x11-utils"), ("xev", "x11-utils"),
               ("dbus-send", "dbus")]
PYATSPI = ("pyatspi", "python3-pyatspi")
CONTROL = os.path.join(HERE, "../../debian/tests/control")


def heard_of_key(events, key):
    """What Orca said since the mark taken just before KEY was pressed, by
    event, its key echoes left out; None until Orca has echoed KEY, where it
    echoes that key. What the key did may come before the echo: under load
    Orca can handle the key's effects (a window activated) before the key."""
    echo = ECHO.get(key)
    if echo and not any(echo.match(u) for said in events for u in said):
        return None
    return [[u for u in said if not ANY_ECHO.match(u)] for said in events]


def skip(reason):
    """Ends the test as skipped (77, as CTest is told), or as failed where it
    is required."""
    if os.environ.get(REQUIRED):
        print("FAIL: %s\n(%s is set: here the screen-reader test must run)" % (reason, REQUIRED),
              file=sys.stderr)
        sys.exit(1)
    print("SKIP: " + reason, file=sys.stderr)
    sys.exit(77)


def installed(command, root=None):
    if os.path.isabs(command):
        return os.access((root or "") + command, os.X_OK)
    if root:
        path = os.pathsep.join(root + d for d in "/usr/local/sbin:/usr/local/bin:/usr/sbin:"
                                                 "/usr/bin:/sbin:/bin".split(":"))
        return shutil.which(command, path=path) is not None
    return shutil.which(command) is not None


def test_depends(control):
    """The packages that CONTROL's screenreader test depends on, less
    vireta, the package tested."""
    for stanza in re.split(r"\n\s*\n", control):
        fields = "\n".join(line for line in stanza.splitlines() if not line.startswith("#"))
        if re.search(r"^Features:.*\btest-name=screenreader(?:[\s,]|$)", fields, re.M):
            # A field goes on over the lines that start with white space.
            depends = re.search(r"^Depends:(.*(?:\n[ \t].*)*)", fields, re.M)
            items = depends.group(1).split(",") if depends else []
            return {item.split()[0] for item in items if item.strip()} - {"vireta"}
    raise ValueError("no screenreader test")


def check_listed():
    """Fails unless each package named above is one that the test's
    Depends lists. A release tarball has no debian/, and nothing to check."""
    try:
        with open(CONTROL) as control:
            listed = test_depends(control.read())
    except FileNotFoundError:
        return
    except ValueError:
        sys.exit("FAIL: %s has no screenreader test" % os.path.normpath(CONTROL))
    unlisted = sorted({p for _, p in SESSION_NEEDS + LOCAL_NEEDS + [PYATSPI]} - listed)
    if unlisted:
        sys.exit("FAIL: the screen-reader test needs %s, which %s does not list in its Depends"
                 % (", ".join(unlisted), os.path.normpath(CONTROL)))


def check_installed(root):
    check_listed()
    missing = [(c, p) for c, p in SESSION_NEEDS if not installed(c, root)]
    missing += [(c, p) for c, p in LOCAL_NEEDS if not installed(c)]
    # Imported apart, with no bus to reach: this process is to become a
    # client of the session's accessibility bus only after Orca's tests.
    if not root and subprocess.run([sys.executable, "-c", "import pyatspi"], env={},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        missing.append(PYATSPI)
    if missing:
        packages = sorted({p for _, p in missing})
        skip("the screen-reader test needs what is not installed%s: %s. Install them: "
             "sudo apt-get install %s" % (" in " + root if root else "",
                                          ", ".join(c for c, _ in missing), " ".join(packages)))


class ScreenSession(sessions.Session):
    """The test's session: the X display with buses and a window manager,
    HOME and the XDG folders in a temporary folder (no real settings are read
    or written), and Orca.

    With a root, the session folder lives in that root's /tmp, and a link
    here gives it the same path on both sides."""

    def __init__(self, root=None):
        inside = tempfile.mkdtemp(prefix="vireta-screenreader-",
                                  dir=os.path.join(root, "tmp") if root else None)
        folder = inside
        if root:
            folder = os.path.join(tempfile.gettempdir(), os.path.basename(inside))
            os.symlink(inside, folder)
        # Orca's Python path: the one module it is to load, alone.
        shutil.copy(os.path.join(HERE, "sitecustomize.py"), inside)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND", "DISPLAY",
                                    "PYTHON", REQUIRED, namespace.MARK))}
        for name in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(folder, name), mode=0o700)
        env.update(HOME=os.path.join(folder, "home"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                   NO_AT_BRIDGE="0")
        super().__init__(folder, env, root)
        self.inside = inside
        self.orca = Orca(self, folder)

    def open(self):
        super().open(screen="1280x900x24", desktop=True)
        # pyatspi, in this very process, finds the buses through these.
        os.environ.update(DISPLAY=self.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def close(self):
        super().close()
        if self.root:
            os.unlink(self.dir)
            self.dir = self.inside


class ScreenReaderCase(unittest.TestCase):
    """Starts Vireta afresh for each test, with settings of its own, and
    drives it from the keyboard alone."""

    session = None
    program = None

    def setUp(self):
        self.orca = self.session.orca
        self.addCleanup(self.orca.start_for_program())
        config = tempfile.mkdtemp(dir=self.session.dir, prefix="vireta-config-")
        mark = self.orca.mark()
        process = self.session.start([self.program], "vireta",
                                     {"XDG_CONFIG_HOME": config, "QT_QPA_PLATFORM": "xcb"})
        self.addCleanup(self.session.stop, process)
        self.heard = []
        self.focus = []
        # A client of the accessibility bus that goes idle (pyatspi in this
        # test, between its checks) can hold a new program's registration up
        # to D-Bus's 25 s timeout.
        self.answer(mark, None, lambda events, pending: self.first(
            sum(events, []) + pending, self.orca.OPENED), "the window", timeout=60)
        self.orca.wait_quiet()
        self.keys = WindowKeys(self.session)
        self.addCleanup(self.keys.close)
        self.sent = None  # the last key sent, and the windows' mark before it
        self.keys_read = {}  # the windows' mark after what was read of them

    def tearDown(self):
        for key, heard in self.heard:
            print("    %-8s -> %r" % (key, heard))
        # The last key too reached the window once.
        self.check_delivery()

    @staticmethod
    def first(said, pattern):
        return next((u for u in said if re.search(pattern, u)), None)

    def answer(self, mark, key, done, what, timeout=ANSWER_TIMEOUT):
        """Waits until what Orca said after the mark gives done() a result,
        and returns that. done() is given what Orca said of each event it
        has finished handling, and what it has said so far of the one it is
        handling (heard_of_key)."""
        deadline = time.monotonic() + timeout
        while True:
            events, pending = self.orca.events_since(mark)
            events = heard_of_key(events + [pending], key)
            if events:
                result = done(events[:-1], events[-1])
                if result is not None:
                    return result
            if time.monotonic() > deadline:
                delivered = self.delivery(wait=0) if key else None
                self.sent = None
                self.fail("waiting for %s after %s, Orca said %r%s"
                          % (what, key or "start", self.orca.spoken_since(mark),
                             "\n" + delivered if delivered else ""))
            time.sleep(0.05)

    def delivery(self, wait):
        """None if the last key sent reached the window once, pressed and
        released, and nothing else did since; else what the window got."""
        if self.sent is None:
            return None
        key, mark = self.sent
        delivered, self.keys_read = self.keys.delivery(key, mark, wait)
        return delivered

    def check_delivery(self):
        delivered = self.delivery(wait=DELIVERY_TIMEOUT)
        self.sent = None
        if delivered:
            self.fail(delivered)

    def send(self, key):
        """Presses a key once the one before it is known to have reached
        the window once: a key doubled or lost fails the step that sent it,
        named, rather than a later step for what Orca then says. Returns
        the mark in Orca's log from which to hear what the key did: after
        Orca went quiet, so nothing said before the key counts."""
        self.check_delivery()
        self.orca.wait_quiet()
        self.keys.watch_focus()
        # From where the last key's events ended, so that nothing the
        # windows receive goes unread.
        self.sent = (key, self.keys_read)
        mark = self.orca.mark()
        sessions.key(key, self.session.env)
        return mark

    def press(self, key, pattern):
        """Presses a key and waits until Orca says what matches."""
        mark = self.send(key)
        heard = self.answer(mark, key, lambda events, pending: self.first(sum(events, []) + pending, pattern),
                            repr(pattern))
        self.heard.append((key, heard))
        return heard

    def tab_to(self, pattern, limit=40):
        """Presses Tab until Orca names the control that matches, each time
        once Orca has finished saying where the Tab before went. Returns what
        it said of that control."""
        def focus_said(events, pending):
            return next((said for said in events if said), None)

        for _ in range(limit):
            if not self.orca.answers_tab_from(self.focus):
                # This Tab needs only to reach Orca before the next.
                mark = self.send("Tab")
                self.answer(mark, "Tab", lambda events, pending: True, "its echo")
            mark = self.send("Tab")
            self.focus = self.answer(mark, "Tab", focus_said, "the focus to be said")
            # Every Tab, so that a failure shows each one sent.
            self.heard.append(("Tab", " ".join(self.focus)))
            if any(re.search(pattern, u) for u in self.focus):
                return self.focus
        self.fail("Tab never reached %r" % pattern)

    def use(self, steps):
        """Each step: Tab to the control that matches, press Space on it,
        and hear what matches."""
        for control, heard in steps:
            self.tab_to(control)
            self.press("space", heard)


def chosen(cases, names, root):
    """The tests named, in the order of the cases, each once: a name is a
    case (Speech), a case and a test (Speech.test_mode_switch) or a test
    alone (test_mode_switch). Without names, every test of the cases. Exits
    on a name that no test has, rather than run none."""
    loader = unittest.TestLoader()
    tests = [(case, test) for case in cases for test in loader.getTestCaseNames(case)]

    def called(case, test):
        return {case.__name__, "%s.%s" % (case.__name__, test), test}

    unknown = [n for n in names if not any(n in called(c, t) for c, t in tests)]
    if unknown:
        sys.exit("no test named %s%s; the tests: %s"
                 % (", ".join(unknown), " with --root" if root else "",
                    ", ".join("%s.%s" % (c.__name__, t) for c, t in tests)))
    return unittest.TestSuite(case(test) for case, test in tests
                              if not names or called(case, test) & set(names))


def main(speech, assistive):
    """Runs the test cases, or the tests named after the program: those that
    listen to Orca first, then those that use pyatspi. Once pyatspi has been
    used here, this process is a client of the accessibility bus that does
    not answer while idle, which can slow a program's start (see
    ScreenReaderCase.setUp). With --root, Orca's speech alone: this machine's
    pyatspi would talk to another release's registry daemon, which then
    waits on it for seconds at a time; each release's own run checks what
    pyatspi finds."""
    args = sys.argv[1:]
    root = None
    if args[:1] == ["--root"] and len(args) > 1:
        root = os.path.abspath(args[1])
        args = args[2:]
    if args == ["--check"]:
        # What the build says at configure time, as CTest shows no output
        # of a skipped test.
        check_installed(root)
        sys.exit(0)
    if not args or args[0].startswith("-"):
        sys.exit(USAGE)
    suite = chosen(speech if root else speech + assistive, args[1:], root)
    check_installed(root)
    if not namespace.inside():
        namespace.run_again_inside(root)
        if root:
            sys.exit("--root needs a PID and mount namespace of its own: run as root")
        if namespace.other_orca_running():
            # Orca would refuse to start, and stopping the user's own screen
            # reader is not ours to do.
            skip("another Orca runs for this user, and this system gives the test "
                 "no PID namespace of its own")
    ScreenReaderCase.program = os.path.abspath(args[0])
    # pyatspi calls parts of its own library that it has deprecated.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    warnings.filterwarnings("ignore", category=ImportWarning)
    session = ScreenReaderCase.session = ScreenSession(root)
    try:
        session.open()
        ok = unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()
    finally:
        session.close()
        keep = os.environ.get("VIRETA_SCREENREADER_KEEP")
        if keep:
            try:
                shutil.copytree(session.dir, keep, dirs_exist_ok=True)
            except shutil.Error:
                pass  # the buses' sockets, which cannot be copied; the rest is
        shutil.rmtree(session.dir, ignore_errors=True)
    sys.exit(0 if ok else 1)
