# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""A PID namespace of the test's own, so that a screen reader the user
already runs is neither seen nor disturbed (Orca refuses to start beside
another Orca of the same user), and everything the test started ends with it.

With another Debian root to run the session in, the same namespace mounts
/dev, /proc and /sys inside that root, and they go when it ends.
"""

import os
import subprocess
import sys

MARK = "VIRETA_SCREENREADER_NAMESPACE"
ROOTS_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             "..", "..", "scripts", "roots.sh")


def inside():
    """Whether this process is the test already run again in its namespace."""
    return bool(os.environ.get(MARK))


def run_again_inside(root):
    """Runs this test again as the first process of a PID namespace of its
    own, with a private /proc (and, with a root, /dev, /proc and /sys inside
    that root), and exits with its status; returns where this system allows
    no such namespace."""
    user = [] if os.geteuid() == 0 else ["--user", "--map-current-user"]
    unshare = ["unshare"] + user + ["--pid", "--fork", "--mount-proc", "--kill-child"]
    if subprocess.run(unshare + ["true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return
    script = 'exec "$@"'
    if root:
        # The roots' own way (scripts/roots.sh), undone with the namespace:
        # its mounts go when its last process ends.
        script = '. "$ROOTS" && mount_filesystems "$R" && exec "$@"'
    command = unshare + ["sh", "-c", script, "sh", sys.executable] + sys.argv
    env = dict(os.environ, R=root or "", ROOTS=ROOTS_LIBRARY, **{MARK: "1"})
    sys.exit(subprocess.run(command, env=env).returncode)


def other_orca_running():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          stdout=subprocess.DEVNULL).returncode == 0
