# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Loaded into Orca through PYTHONPATH. Orca writes its debug log through a
# block buffer, so lines would reach the file only in 8 KiB lumps, or never
# when Orca is stopped; line buffering lets the test read each spoken line as
# soon as Orca has logged it.
import builtins
import os

_log = os.environ.get("VIRETA_ORCA_LOG")
if _log:
    _open = builtins.open

    def _open_log_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
        if file == _log and "w" in mode:
            buffering = 1
        return _open(file, mode, buffering, *args, **kwargs)

    builtins.open = _open_log_line_buffered
