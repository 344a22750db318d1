#!/usr/bin/python3
"""Vireta with a real screen reader.

Orca listens over AT-SPI while xdotool types on the keyboard alone, and the
test reads what Orca spoke from its debug log. The same window is then checked
through pyatspi, the client library Orca itself uses.

Usage: test_screenreader.py [--root DIR] PATH/TO/vireta

The test runs in a PID namespace of its own, so a screen reader that the user
already runs is neither seen nor disturbed (Orca refuses to start beside
another Orca of the same user), and everything the test started ends with it.
Inside, it starts its own Xvfb, D-Bus session bus, AT-SPI bus, window manager
and Orca, each in a process group of its own, and stops every one of them by
process id when it ends. HOME and the XDG folders point into a temporary
folder, so no real settings are read or written.

Orca runs as its users run it: with speech on where it presents
notifications only then (Orca 48 and later), with speech off on older Orca,
which stalls with speech on and no audio device. Its log records what it
would say either way.

With --root, the session (X display, buses, window manager and Orca) runs in
the Debian root DIR, and the program runs here, reaching it through the same
socket paths: the program built here heard by another release's Orca (the
pyatspi checks are left to each release's own run).
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = None
SESSION = None
NAMESPACE_MARK = "VIRETA_SCREENREADER_NAMESPACE"
# Orca says the keys pressed, too; these are no answer to a key.
KEY_ECHO = re.compile(r"^(?:tab|space|left (?:alt|shift|control)|f1)\.?$", re.I)


def read_line(fd, timeout):
    """The first line written to a pipe, as text."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError("no answer on the pipe within %s s" % timeout)
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


class Session:
    """An X display with a desktop's accessibility stack and Orca."""

    def __init__(self, root=None):
        # Inside another root the session folder lives in that root's /tmp,
        # and a link here gives it the same path on both sides.
        self.root = root
        inside = tempfile.mkdtemp(prefix="vireta-screenreader-",
                                  dir=os.path.join(root, "tmp") if root else None)
        if root:
            self.dir = os.path.join(tempfile.gettempdir(), os.path.basename(inside))
            os.symlink(inside, self.dir)
            shutil.copy(os.path.join(HERE, "sitecustomize.py"), inside)
            self.python_path = self.dir
        else:
            self.dir = inside
            self.python_path = HERE
        self.processes = []
        self.log = os.path.join(self.dir, "orca.log")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND", "DISPLAY",
                                    "PYTHON"))}
        for name in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.dir, name), mode=0o700)
        env.update(HOME=os.path.join(self.dir, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   XDG_DATA_HOME=os.path.join(self.dir, "data"),
                   XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"),
                   NO_AT_BRIDGE="0")
        self.env = env

    def session_command(self, args):
        """A command of the session: run in the other root when there is one."""
        return ["chroot", self.root] + args if self.root else args

    def start(self, args, name, extra_env=None, pass_fds=()):
        env = dict(self.env, **(extra_env or {}))
        out = open(os.path.join(self.dir, name + ".out"), "wb")
        process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, pass_fds=pass_fds,
                                   start_new_session=True)
        out.close()
        self.processes.append((name, process))
        return process

    def stop(self, process):
        """Ends a process and all it started in its group."""
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        else:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.processes = [(n, p) for n, p in self.processes if p is not process]

    def start_display(self):
        """Starts Xvfb on a free display and returns once it answers."""
        # Named displays take Xvfb's lock file, so two sessions started at
        # the same moment cannot share one, as they can with -displayfd alone.
        with open("/proc/net/unix") as sockets:
            listening = sockets.read()
        for number in range(90, 190):
            locks = ["/tmp/.X%d-lock" % number]
            if self.root:
                locks.append(os.path.join(self.root, "tmp/.X%d-lock" % number))
            # The abstract socket is seen from every root on this machine.
            if any(os.path.exists(lock) for lock in locks) or \
                    ("@/tmp/.X11-unix/X%d\n" % number) in listening:
                continue
            read_end, write_end = os.pipe()
            # -noreset: each probe below connects and leaves, and a server
            # that resets then refuses the next client for a moment.
            xvfb = self.start(self.session_command(["Xvfb", ":%d" % number, "-displayfd", str(write_end),
                               "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"]),
                              "xvfb", pass_fds=(write_end,))
            os.close(write_end)
            try:
                answered = read_line(read_end, 20)
            except RuntimeError:
                answered = ""
            finally:
                os.close(read_end)
            if not answered:
                self.stop(xvfb)
                continue
            self.env["DISPLAY"] = ":%d" % number
            wait_until(lambda: self.quiet_run(["xprop", "-root", "-len", "0"]) == 0,
                       20, "X display " + self.env["DISPLAY"])
            return
        raise RuntimeError("no free X display: " + self.output("xvfb"))

    def open(self):
        self.start_display()

        # A socket in the session folder, which both sides of a --root run reach.
        address = "unix:path=" + os.path.join(self.dir, "bus")
        self.start(self.session_command(["dbus-daemon", "--session", "--nofork",
                                         "--address=" + address]), "dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        wait_until(lambda: self.quiet_run(["dbus-send", "--session", "--print-reply",
                                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.GetId"]) == 0,
                   20, "the session bus")
        # pyatspi, in this very process, finds the buses through these.
        os.environ.update(DISPLAY=self.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

        self.start(self.session_command(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"]),
                   "at-spi-bus")
        wait_until(lambda: self.quiet_run(["dbus-send", "--session", "--print-reply",
                                           "--dest=org.a11y.Bus", "/org/a11y/bus",
                                           "org.a11y.Bus.GetAddress"]) == 0,
                   20, "the AT-SPI bus")

        openbox = self.start(self.session_command(["openbox", "--sm-disable"]), "openbox")
        wait_until(lambda: openbox.poll() is not None or
                   self.quiet_run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                  want="window id") == 0, 60, "the window manager")
        if openbox.poll() is not None:
            raise RuntimeError("openbox ended: " + self.output("openbox"))

        version = self.orca_version()
        options = ["--debug-file", self.log]
        if version < 48:
            options += ["--disable", "speech"]
        orca = self.start(self.session_command(["orca"] + options), "orca",
                          {"VIRETA_ORCA_LOG": self.log, "PYTHONPATH": self.python_path})
        self.wait_for_listener(orca)
        print("Orca %s (speech %s)%s" % (version, "on" if version >= 48 else "off",
                                         " in " + self.root if self.root else ""), file=sys.stderr)

    def wait_for_listener(self, orca):
        """Returns once Orca listens: the events it asks the AT-SPI registry
        for have stopped growing for a second. Nothing else here listens."""
        address = self.query(["dbus-send", "--session", "--print-reply=literal",
                              "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.a11y.Bus.GetAddress"]).strip()
        seen, steady_since = None, None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if orca.poll() is not None:
                raise RuntimeError("Orca ended: " + self.output("orca"))
            events = self.query(["dbus-send", "--bus=" + address, "--print-reply=literal",
                                 "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                 "org.a11y.atspi.Registry.GetRegisteredEvents"])
            if events != seen:
                seen, steady_since = events, time.monotonic()
            elif "object:" in events.lower() and time.monotonic() - steady_since >= 1:
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for Orca to listen")

    def query(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL).stdout.decode(errors="replace")

    def orca_version(self):
        result = subprocess.run(self.session_command(["orca", "--version"]), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        found = re.search(rb"(\d+)\.\d+", result.stdout)
        if not found:
            raise RuntimeError("orca --version said %r" % result.stdout)
        return int(found.group(1))

    def close(self):
        for _, process in reversed(list(self.processes)):
            self.stop(process)
        if self.root:
            os.unlink(self.dir)
            self.dir = os.path.join(self.root, "tmp", os.path.basename(self.dir))

    def output(self, name):
        with open(os.path.join(self.dir, name + ".out"), errors="replace") as out:
            return out.read()

    def quiet_run(self, args, want=None):
        result = subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        if want is not None and want not in result.stdout.decode(errors="replace"):
            return 1
        return result.returncode

    def text_since(self, mark):
        try:
            with open(self.log, "rb") as log:
                log.seek(mark)
                return log.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def mark(self):
        try:
            return os.path.getsize(self.log)
        except FileNotFoundError:
            return 0

    def spoken_since(self, mark):
        """What Orca said since the mark, one utterance an item."""
        return re.findall(r"SPEECH OUTPUT: '(.*?)'\s*(?:\{'established'.*)?$",
                          self.text_since(mark), re.M)

    def key(self, key):
        # F1 by its key code: newer keymaps give the F keys levels up to
        # Ctrl+Alt, and xdotool would hold Alt for the one it picks.
        key = {"F1": "67"}.get(key, key)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=self.env, check=True)


class ScreenReaderCase(unittest.TestCase):
    """Starts Vireta afresh for each test, with settings of its own."""

    def setUp(self):
        self.session = SESSION
        config = tempfile.mkdtemp(dir=self.session.dir, prefix="vireta-config-")
        mark = self.session.mark()
        self.program = self.session.start(
            [PROGRAM], "vireta", {"XDG_CONFIG_HOME": config, "QT_QPA_PLATFORM": "xcb"})
        self.addCleanup(self.session.stop, self.program)
        # The window opens with focus on its first control, the help button.
        # Orca 48 and later may take the window's activation after that
        # focus and say only the window; Tab then goes on from the button.
        # A client of the accessibility bus that goes idle (pyatspi in this
        # test, between its checks) can hold a new program's registration up
        # to D-Bus's 25 s timeout.
        self.expect(mark, "%s|%s" % (button("Help"), WINDOW), timeout=60)
        try:
            self.expect(mark, button("Help"), timeout=2)
        except self.failureException:
            pass
        self.heard = []

    def expect(self, mark, pattern, timeout=10):
        """Waits until Orca says something that matches, and returns it."""
        deadline = time.monotonic() + timeout
        while True:
            for utterance in self.session.spoken_since(mark):
                if re.search(pattern, utterance):
                    return utterance
            if time.monotonic() > deadline:
                self.fail("Orca did not say %r; it said %r"
                          % (pattern, self.session.spoken_since(mark)))
            time.sleep(0.05)

    def press(self, key, pattern):
        """Presses a key and waits until Orca says what matches."""
        mark = self.session.mark()
        self.session.key(key)
        heard = self.expect(mark, pattern)
        self.heard.append((key, heard))
        return heard

    def tab_to(self, pattern, limit=40):
        """Presses Tab until Orca names the control that matches."""
        for _ in range(limit):
            mark = self.session.mark()
            self.session.key("Tab")
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                said = [u for u in self.session.spoken_since(mark) if not KEY_ECHO.match(u.strip())]
                reached = [u for u in said if re.search(pattern, u)]
                if reached:
                    self.heard.append(("Tab", reached[0]))
                    return
                if said:
                    break
                time.sleep(0.05)
        self.fail("Tab never reached %r" % pattern)

    def tearDown(self):
        for key, heard in self.heard:
            print("    %-8s -> %r" % (key, heard))


def message(text):
    """A message as Orca speaks it: a notification that appears (Qt before
    6.8) comes with its role, an announcement (Qt 6.8 and later) alone."""
    return r"^(?:notification )?%s\.?$" % re.escape(text)


# The main window as Orca names it: Orca 51 leaves out "frame".
WINDOW = r"^Vireta(?: frame)?\.?$"


def button(name):
    """A push button as Orca names it: Orca 48 and later say just "button"."""
    return r"^%s (?:push )?button" % re.escape(name)


class Speech(ScreenReaderCase):

    def activate(self, control, said):
        """Tabs to the control and presses Space on it, as a keyboard user does."""
        self.tab_to(control)
        self.press("space", said)

    def test_entry_results_and_unit_switch(self):
        self.activate(button("1"), message("1"))
        self.activate(button("5"), message("15"))
        self.activate(button("4"), message("154"))
        self.activate(button("Calculate"), message("NGSP HbA1c (%) 6.99, IFCC HbA1c (mmol/mol) 52.93"))
        self.activate(r"^UK \(IFCC\) check box",
                      message("Enter eAG below (mmol/L) 8.56, NGSP HbA1c (%) 7.00, IFCC HbA1c (mmol/mol) 52.96"))
        self.activate(button("Clear"), message("0"))

    def test_mode_switch(self):
        self.activate(r"^Calculate eAG", message("Enter HbA1c below (%) 0"))
        self.activate(button("7"), message("7"))
        self.activate(button("Calculate"),
                      message("Calculated eAG (mg/dl) 154.20, Calculated eAG (mmol/L) 8.57"))

    def test_help_dialog(self):
        # Orca before 51 reads the dialog through on opening; 51 names it.
        self.press("F1", r"^Help dialog\b")
        self.tab_to(r"^hello@orbelle\.app link")
        self.tab_to(r"^https://orbelle\.app link")
        self.activate(button("Done"), WINDOW)


class AssistiveTechnology(ScreenReaderCase):
    """What pyatspi, the library Orca uses, finds and can do."""

    def setUp(self):
        super().setUp()
        import pyatspi
        self.pyatspi = pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [app for app in desktop if app is not None and app.name == "vireta"]
        self.assertEqual(len(apps), 1, "one vireta on the accessibility bus")
        self.app = apps[0]

    def find(self, role, name):
        found = self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == role and o.name == name)
        self.assertIsNotNone(found, "no %s named %r" % (role, name))
        return found

    def act(self, obj, action_name):
        actions = obj.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        self.assertIn(action_name, names, "%s has actions %r" % (obj.name, names))
        started = time.monotonic()
        actions.doAction(names.index(action_name))
        return time.monotonic() - started

    def figure(self, caption):
        """The number beside a caption on the card: the value label is named
        after its caption and carries the number as its description."""
        values = self.pyatspi.findAllDescendants(
            self.app, lambda o: o is not None and o.getRole() == self.pyatspi.ROLE_LABEL
            and o.name == caption and o.description)
        self.assertEqual(len(values), 1, "one figure captioned %r" % caption)
        return values[0].description

    def test_mode_buttons_are_radio_buttons_in_a_named_group(self):
        p = self.pyatspi
        group = self.find(p.ROLE_PANEL, "Calculation")
        buttons = [group.getChildAtIndex(i) for i in range(group.childCount)]
        self.assertEqual([(b.getRole(), b.name) for b in buttons],
                         [(p.ROLE_RADIO_BUTTON, "Calculate eAG"),
                          (p.ROLE_RADIO_BUTTON, "Calculate HbA1c")])
        checked = [b.getState().contains(p.STATE_CHECKED) for b in buttons]
        self.assertEqual(checked, [False, True])
        none = self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == p.ROLE_CHECK_BOX
            and o.name.startswith("Calculate"))
        self.assertIsNone(none)

    def test_assistive_toggle_switches_the_mode(self):
        p = self.pyatspi
        cases = [("Calculate eAG", {"Calculated eAG (mg/dl)": "154.20",
                                    "Calculated eAG (mmol/L)": "8.57"}),
                 ("Calculate HbA1c", {"NGSP HbA1c (%)": "1.87",
                                      "IFCC HbA1c (mmol/mol)": "-3.05"})]
        for mode, results in cases:
            button = self.find(p.ROLE_RADIO_BUTTON, mode)
            self.act(button, "Toggle")
            wait_until(lambda: button.getState().contains(p.STATE_CHECKED), 5, mode + " checked")
            for key in ("Clear", "7"):
                self.act(self.find(p.ROLE_PUSH_BUTTON, key), "Press")
            self.act(self.find(p.ROLE_PUSH_BUTTON, "Calculate"), "Press")
            for caption, value in results.items():
                wait_until(lambda: self.figure(caption) == value, 5,
                           "%s to read %s after %s" % (caption, value, mode))

    def test_help_menu_item_returns_at_once(self):
        p = self.pyatspi
        item = self.find(p.ROLE_MENU_ITEM, "Help...")
        took = self.act(item, self.pyatspi_first_action(item))
        self.assertLess(took, 1.0, "the Help... action took %.2f s" % took)
        wait_until(lambda: self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == p.ROLE_DIALOG
            and o.name == "Help") is not None, 10, "the help dialog")
        took = self.act(self.find(p.ROLE_PUSH_BUTTON, "Done"), "Press")
        self.assertLess(took, 1.0)
        wait_until(lambda: self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == p.ROLE_DIALOG) is None,
            10, "the help dialog to close")

    def pyatspi_first_action(self, obj):
        actions = obj.queryAction()
        self.assertGreater(actions.nActions, 0)
        return actions.getName(0)


def load_tests(loader, tests, pattern):
    """What Orca says first, then what pyatspi finds: once pyatspi has been
    used here, this process is a client of the accessibility bus that does not
    answer while idle, which can slow a program's start (see setUp).
    With --root, Orca's speech alone: this machine's pyatspi would talk to
    another release's registry daemon, which then waits on it for seconds at
    a time; each release's own run checks what pyatspi finds."""
    cases = [Speech] if SESSION is not None and SESSION.root else [Speech, AssistiveTechnology]
    return unittest.TestSuite([loader.loadTestsFromTestCase(case) for case in cases])


def run_in_own_namespace(root):
    """Runs this test again as the first process of a PID namespace of its
    own, with a private /proc (and, with --root, /dev, /proc and /sys inside
    that root), and exits with its status; returns where this system allows
    no such namespace."""
    user = [] if os.geteuid() == 0 else ["--user", "--map-current-user"]
    unshare = ["unshare"] + user + ["--pid", "--fork", "--mount-proc", "--kill-child"]
    if subprocess.run(unshare + ["true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return
    script = 'exec "$@"'
    if root:
        # Undone with the namespace: its mounts go when its last process ends.
        script = ('mount --rbind /dev "$R/dev" && mount -t proc proc "$R/proc" && '
                  'mount --rbind /sys "$R/sys" && exec "$@"')
    command = unshare + ["sh", "-c", script, "sh", sys.executable] + sys.argv
    env = dict(os.environ, R=root or "", **{NAMESPACE_MARK: "1"})
    sys.exit(subprocess.run(command, env=env).returncode)


def other_orca_running():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          stdout=subprocess.DEVNULL).returncode == 0


def main():
    global PROGRAM, SESSION
    root = None
    if len(sys.argv) > 2 and sys.argv[1] == "--root":
        root = os.path.abspath(sys.argv[2])
    if not os.environ.get(NAMESPACE_MARK):
        run_in_own_namespace(root)
        if root:
            sys.exit("--root needs a PID and mount namespace of its own: run as root")
        if other_orca_running():
            # Orca would refuse to start, and stopping the user's own screen
            # reader is not ours to do.
            print("SKIP: another Orca runs for this user, and this system gives "
                  "the test no PID namespace of its own", file=sys.stderr)
            sys.exit(77)
    if root:
        del sys.argv[1:3]
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    # pyatspi calls parts of its own library that it has deprecated.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    warnings.filterwarnings("ignore", category=ImportWarning)
    SESSION = Session(root)
    try:
        SESSION.open()
        program = unittest.main(exit=False, verbosity=2)
        ok = program.result.wasSuccessful()
    finally:
        SESSION.close()
        keep = os.environ.get("VIRETA_SCREENREADER_KEEP")
        if keep:
            shutil.copytree(SESSION.dir, keep, dirs_exist_ok=True)
        shutil.rmtree(SESSION.dir, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
