#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""Vireta with a real screen reader.

Orca listens over AT-SPI while xdotool types on the keyboard alone, and the
test reads what Orca spoke from its debug log. The same window is then checked
through pyatspi, the client library Orca itself uses.

Usage: test_screenreader.py [--root DIR] PATH/TO/vireta [TEST...]

Each TEST names the tests to run, as unittest names them: a case
(Speech), a case and a test (Speech.test_mode_switch), or a test alone;
without one, every test runs.

It runs in a PID namespace of its own (namespace.py), on an X session of its
own with Orca (harness.py, scripts/session.py), and hears each Orca version's
wording through orca_versions.py. Where Orca, Xvfb, openbox or pyatspi is
missing it says what to install and exits 77, which CTest counts as skipped;
with VIRETA_SCREENREADER_REQUIRED set (scripts/test.sh) that is a failure.

With --root, the session (X display, buses, window manager and Orca) runs in
the Debian root DIR, and the program runs here, reaching it through the same
socket paths: the program built here heard by another release's Orca (the
pyatspi checks are left to each release's own run).
"""

import sys
import time

# The harness modules beside this file, and the X session tool that the
# harness finds in scripts/, are run from the source tree: leave no compiled
# copies in it.
sys.dont_write_bytecode = True

from harness import ScreenReaderCase, main  # noqa: E402
from orca_versions import WINDOW, button, check_box, dialog, link, message, radio_button  # noqa: E402
from session import wait_until  # noqa: E402

MODES = r"%s|%s" % (radio_button("Calculate eAG"), radio_button("Calculate HbA1c"))


class Speech(ScreenReaderCase):
    """What a keyboard user hears. Each step of use(): the control Tab
    reaches, pressed with Space, and what Orca says then."""

    def choose(self, mode, heard):
        """Picks a mode as a keyboard user does: Tab into the group, then
        Space if Tab landed on that mode, else the arrow key towards it."""
        landed = self.tab_to(MODES)
        if self.first(landed, radio_button(mode)):
            self.press("space", heard)
        else:
            self.press("Left" if mode == "Calculate eAG" else "Right", heard)

    def test_entry_results_and_unit_switch(self):
        self.use([
            (button("1"), message("1")),
            (button("5"), message("15")),
            (button("4"), message("154")),
            (button("Calculate"), message("NGSP HbA1c (%) 6.99, IFCC HbA1c (mmol/mol) 52.93")),
            (check_box("UK (IFCC)"),
             message("Enter eAG below (mmol/L) 8.56, NGSP HbA1c (%) 7.00, IFCC HbA1c (mmol/mol) 52.96")),
            (button("Clear"), message("0")),
        ])

    def test_mode_switch(self):
        self.choose("Calculate eAG", message("Enter HbA1c below (%) 0"))
        self.use([
            (button("7"), message("7")),
            (button("Calculate"), message("Calculated eAG (mg/dl) 154.20, Calculated eAG (mmol/L) 8.57")),
        ])
        self.choose("Calculate HbA1c", message("Enter eAG below (mg/dl) 7"))

    def test_help_dialog(self):
        self.press("F1", dialog("Help"))
        self.tab_to(link("hello@orbelle.app"))
        self.tab_to(link("https://orbelle.app"))
        self.use([(button("Done"), WINDOW)])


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

    def act(self, obj, action_name=None):
        """Does the named action (else the first), and returns how long the
        call took."""
        actions = obj.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        self.assertGreater(len(names), 0, "%s has no action" % obj.name)
        action_name = action_name or names[0]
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
        took = self.act(self.find(p.ROLE_MENU_ITEM, "Help..."))
        self.assertLess(took, 1.0, "the Help... action took %.2f s" % took)
        wait_until(lambda: self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == p.ROLE_DIALOG
            and o.name == "Help") is not None, 10, "the help dialog")
        took = self.act(self.find(p.ROLE_PUSH_BUTTON, "Done"), "Press")
        self.assertLess(took, 1.0)
        wait_until(lambda: self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == p.ROLE_DIALOG) is None,
            10, "the help dialog to close")


if __name__ == "__main__":
    main([Speech], [AssistiveTechnology])
