#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""A virtual X session of its own, for the tests, the screenshots, the
benchmarks and the desktop checks alike.

    session.py run [--screen WxHxD] [--desktop] [--display-fd N] [COMMAND [ARG...]]
        Starts Xvfb on a free display; with --desktop also a D-Bus session
        bus, the AT-SPI bus and the openbox window manager. Runs COMMAND there
        (DISPLAY, and with --desktop DBUS_SESSION_BUS_ADDRESS, set) and exits
        with its status. Without COMMAND it holds the session until it is
        ended (SIGTERM, SIGINT) or the process that started it is gone.
        --display-fd N writes the display's number and a newline to file
        descriptor N once the session is up, as Xvfb's -displayfd does.
        Everything the session started is stopped when it ends.
    session.py window NAME
        Waits for a visible window named NAME on $DISPLAY and prints its id.
    session.py key KEY
        Presses KEY on $DISPLAY.

The shell scripts reach it through session.sh beside it, or run it as a
command (ci/check-apt-repository.sh, in the Debian roots it makes); the
screen-reader test's harness, the installed window's check
(debian/tests/window) and ci/discover.py use the Session class directly,
with this folder on their module path, and the harness can run the
session's servers in another Debian root (see Session).
"""

import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

# The first display number tried: well clear of a desktop's own (:0, :1)
# and of xvfb-run's (:99 up is taken in turn, and skipped if in use).
FIRST_DISPLAY = 90


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


def read_line(fd, timeout):
    """The first line written to a pipe, as text; empty if the writer closed
    it or nothing came within the timeout."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return ""
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def window(name, env=None, timeout=20):
    """The id of the first visible window named NAME, once there is one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL).stdout.split()
        if found:
            return found[0].decode()
        time.sleep(0.1)
    raise RuntimeError("no window named %r within %s s" % (name, timeout))


def key(name, env=None):
    """Presses a key as a user would, with no modifier held."""
    # F1 by its key code: newer keymaps give the F keys levels up to
    # Ctrl+Alt, and xdotool would hold Alt for the one it picks.
    name = {"F1": "67"}.get(name, name)
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=env, check=True,
                   stdin=subprocess.DEVNULL)


class Session:
    """Xvfb on a free display, and as asked the buses and a window manager,
    each in a process group of its own, stopped by process id at close().

    env is the environment its programs get (the caller's by default), with
    DISPLAY and the session bus set as they start. folder holds each
    program's output (NAME.out). With root, the servers run in that Debian
    root (chroot) while the caller's programs run here, reaching them
    through socket paths that are the same on both sides."""

    def __init__(self, folder, env=None, root=None):
        self.dir = folder
        self.root = root
        self.env = dict(os.environ if env is None else env)
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.processes = []

    def command(self, args):
        """A command of the session: run in the other root when there is one."""
        return ["chroot", self.root] + args if self.root else args

    def start(self, args, name, extra_env=None, pass_fds=()):
        env = dict(self.env, **(extra_env or {}))
        with open(os.path.join(self.dir, name + ".out"), "wb") as out:
            process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, pass_fds=pass_fds,
                                       start_new_session=True)
        self.processes.append(process)
        return process

    def stop(self, process):
        """Ends a process and all it started in its group."""
        try:
            os.killpg(process.pid, signal.SIGTERM if process.poll() is None else signal.SIGKILL)
            process.wait(timeout=5)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()
        self.processes = [p for p in self.processes if p is not process]

    def close(self):
        for process in reversed(list(self.processes)):
            self.stop(process)

    def output(self, name):
        with open(os.path.join(self.dir, name + ".out"), errors="replace") as out:
            return out.read()

    def succeeds(self, args, want=None):
        """Whether a command here exits 0 (and prints WANT, when given)."""
        result = subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        return result.returncode == 0 and (want is None or want in result.stdout.decode(errors="replace"))

    def query(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL).stdout.decode(errors="replace")

    def start_display(self, screen="1920x1080x24", noreset=False):
        """Starts Xvfb on a free display and returns once it accepts clients."""
        # A named display takes Xvfb's lock file, so two sessions started at
        # the same moment cannot share one, as they can with -displayfd alone.
        with open("/proc/net/unix") as sockets:
            listening = sockets.read()
        for number in range(FIRST_DISPLAY, FIRST_DISPLAY + 100):
            locks = ["/tmp/.X%d-lock" % number]
            if self.root:
                locks.append(os.path.join(self.root, "tmp/.X%d-lock" % number))
            # The abstract socket is seen from every root on this machine.
            if any(os.path.exists(lock) for lock in locks) or \
                    ("@/tmp/.X11-unix/X%d\n" % number) in listening:
                continue
            read_end, write_end = os.pipe()
            # Xvfb writes the number once it accepts clients, and ends at
            # once (closing the pipe) when another server took the display.
            # -r: no auto-repeat. A busy machine can hold xdotool between a
            # key's press and its release past the repeat delay (660 ms),
            # and the server would then press the key again for it.
            args = ["Xvfb", ":%d" % number, "-displayfd", str(write_end),
                    "-screen", "0", screen, "-nolisten", "tcp", "-r"]
            if noreset:
                args.append("-noreset")
            xvfb = self.start(self.command(args), "xvfb", pass_fds=(write_end,))
            os.close(write_end)
            try:
                answered = read_line(read_end, 20)
            finally:
                os.close(read_end)
            if not answered:
                self.stop(xvfb)
                continue
            self.env["DISPLAY"] = ":%d" % number
            return number
        raise RuntimeError("no free X display: " + self.output("xvfb"))

    def start_bus(self):
        """A D-Bus session bus, its socket in the session folder, which both
        sides of a run in another root reach."""
        address = "unix:path=" + os.path.join(self.dir, "bus")
        self.start(self.command(["dbus-daemon", "--session", "--nofork", "--address=" + address]),
                   "dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        wait_until(lambda: self.succeeds(["dbus-send", "--session", "--print-reply",
                                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus.GetId"]),
                   20, "the session bus")

    def start_accessibility_bus(self):
        self.start(self.command(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"]),
                   "at-spi-bus")
        wait_until(lambda: self.succeeds(["dbus-send", "--session", "--print-reply",
                                          "--dest=org.a11y.Bus", "/org/a11y/bus",
                                          "org.a11y.Bus.GetAddress"]),
                   20, "the AT-SPI bus")

    def accessibility_bus(self):
        return self.query(["dbus-send", "--session", "--print-reply=literal",
                           "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress"]).strip()

    def start_window_manager(self):
        openbox = self.start(self.command(["openbox", "--sm-disable"]), "openbox")
        wait_until(lambda: openbox.poll() is not None or
                   self.succeeds(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], want="window id"),
                   60, "the window manager")
        if openbox.poll() is not None:
            raise RuntimeError("openbox ended: " + self.output("openbox"))

    def open(self, screen="1920x1080x24", desktop=False):
        """The display and, for a desktop, its buses and window manager."""
        # -noreset on a desktop: the probes below connect and leave, and a
        # server that resets then refuses the next client for a moment.
        self.start_display(screen, noreset=desktop)
        if desktop:
            self.start_bus()
            self.start_accessibility_bus()
            self.start_window_manager()


def run(options):
    with tempfile.TemporaryDirectory(prefix="vireta-session-") as folder:
        session = Session(folder)
        parent = os.getppid()

        def end(signum, frame):
            raise SystemExit(128 + signum)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, end)
        try:
            session.open(options.screen, options.desktop)
            if options.display_fd is not None:
                with os.fdopen(options.display_fd, "w") as ready:
                    ready.write("%s\n" % session.env["DISPLAY"][1:])
            if options.command:
                return subprocess.run(options.command, env=session.env).returncode
            while os.getppid() == parent:
                time.sleep(0.5)
            return 0
        except RuntimeError as error:
            print("session: %s" % error, file=sys.stderr)
            return 1
        finally:
            session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="what", required=True)
    run_parser = commands.add_parser("run")
    run_parser.add_argument("--screen", default="1920x1080x24")
    run_parser.add_argument("--desktop", action="store_true")
    run_parser.add_argument("--display-fd", type=int)
    run_parser.add_argument("command", nargs=argparse.REMAINDER)
    commands.add_parser("window").add_argument("name")
    commands.add_parser("key").add_argument("key")
    options = parser.parse_args()
    if options.what == "run":
        sys.exit(run(options))
    try:
        if options.what == "window":
            print(window(options.name))
        else:
            key(options.key)
    except (RuntimeError, subprocess.CalledProcessError) as error:
        sys.exit("session: %s" % error)


if __name__ == "__main__":
    main()
