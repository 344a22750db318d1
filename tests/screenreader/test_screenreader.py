#!/usr/bin/python3
"""Vireta with a real screen reader.

Orca 43 listens over AT-SPI while xdotool types on the keyboard alone, and the
test reads what Orca spoke from its debug log. The same window is then checked
through pyatspi, the client library Orca itself uses.

Usage: test_screenreader.py PATH/TO/vireta

The test starts its own Xvfb, D-Bus session bus, AT-SPI bus, window manager
and Orca (speech off, debug log on), each in a process group of its own, and
stops every one of them by process id when it ends. HOME and the XDG folders
point into a temporary folder, so no real settings are read or written.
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

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vireta-screenreader-")
        self.processes = []
        self.log = os.path.join(self.dir, "orca.log")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND", "DISPLAY"))}
        for name in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.dir, name), mode=0o700)
        env.update(HOME=os.path.join(self.dir, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                   XDG_DATA_HOME=os.path.join(self.dir, "data"),
                   XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"),
                   NO_AT_BRIDGE="0")
        self.env = env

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

    def open(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                    "-nolisten", "tcp"], "xvfb", pass_fds=(write_end,))
        os.close(write_end)
        self.env["DISPLAY"] = ":" + read_line(read_end, 20)
        os.close(read_end)

        read_end, write_end = os.pipe()
        self.start(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
                   "dbus", pass_fds=(write_end,))
        os.close(write_end)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(read_end, 20)
        os.close(read_end)
        # pyatspi, in this very process, finds the buses through these.
        os.environ.update(DISPLAY=self.env["DISPLAY"],
                          DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi-bus")
        wait_until(lambda: self.quiet_run(["dbus-send", "--session", "--print-reply",
                                           "--dest=org.a11y.Bus", "/org/a11y/bus",
                                           "org.a11y.Bus.GetAddress"]) == 0,
                   20, "the AT-SPI bus")

        self.start(["openbox", "--sm-disable"], "openbox")
        wait_until(lambda: self.quiet_run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                          want="window id") == 0, 20, "the window manager")

        self.start(["orca", "--debug-file", self.log, "--disable", "speech",
                    "--user-prefs", os.path.join(self.dir, "orca")], "orca",
                   {"VIRETA_ORCA_LOG": self.log, "PYTHONPATH": HERE})
        wait_until(lambda: "ORCA: ATSPI registry initialized" in self.text_since(0),
                   60, "Orca to start")

    def close(self):
        for _, process in reversed(list(self.processes)):
            self.stop(process)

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
        self.expect(mark, r"^Help push button", timeout=30)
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
                said = [u for u in self.session.spoken_since(mark) if u.strip() != "tab"]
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


class Speech(ScreenReaderCase):

    def test_entry_results_and_unit_switch(self):
        self.tab_to(r"^1 push button")
        self.press("space", r"^notification 1\.$")
        self.tab_to(r"^5 push button")
        self.press("space", r"^notification 15\.$")
        self.tab_to(r"^4 push button")
        self.press("space", r"^notification 154\.$")
        self.tab_to(r"^Calculate push button")
        self.press("space", r"^notification NGSP HbA1c \(%\) 6\.99, IFCC HbA1c \(mmol/mol\) 52\.93\.$")
        self.tab_to(r"^UK \(IFCC\) check box")
        self.press("space", r"^notification Enter eAG below \(mmol/L\) 8\.56, "
                            r"NGSP HbA1c \(%\) 7\.00, IFCC HbA1c \(mmol/mol\) 52\.96\.$")
        self.tab_to(r"^Clear push button")
        self.press("space", r"^notification 0\.$")

    def test_mode_switch(self):
        self.tab_to(r"^Calculate eAG")
        self.press("space", r"^notification Enter HbA1c below \(%\) 0\.$")
        self.tab_to(r"^7 push button")
        self.press("space", r"^notification 7\.$")
        self.tab_to(r"^Calculate push button")
        self.press("space", r"^notification Calculated eAG \(mg/dl\) 154\.20, "
                            r"Calculated eAG \(mmol/L\) 8\.57\.$")

    def test_help_dialog(self):
        self.press("F1", r"^Help dialog Vireta \u2014 Glucose/HbA1c Calculator ")
        self.tab_to(r"^hello@orbelle\.app link")
        self.tab_to(r"^https://orbelle\.app link")
        self.tab_to(r"^Done push button")
        self.press("space", r"^Vireta frame")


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


def main():
    global PROGRAM, SESSION
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    # pyatspi 2.46 calls parts of its own library that it has deprecated.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    warnings.filterwarnings("ignore", category=ImportWarning)
    SESSION = Session()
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
