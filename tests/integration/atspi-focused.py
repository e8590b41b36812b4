#!/usr/bin/env python3
"""Lists the elements a screen reader finds focused in a running program, over AT-SPI.

    atspi-focused.py PID    the showing elements with the focused state, as JSON on stdout:
                            {"focused": [{"role": ..., "name": ...}, ...]}
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(pid, wait_seconds=20):
    deadline = time.monotonic() + wait_seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                continue
        time.sleep(0.2)
    return None


def focused(accessible, found, depth=0):
    states = accessible.get_state_set()
    if states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.SHOWING):
        role = Atspi.role_get_name(accessible.get_role()).replace(" ", "_")
        found.append({"role": role, "name": accessible.get_name() or ""})
    if depth < 60:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                focused(child, found, depth + 1)


def main():
    app = application(int(sys.argv[1]))
    if app is None:
        print(json.dumps({"error": "no application with that process on the accessibility bus"}))
        return
    found = []
    focused(app, found)
    print(json.dumps({"focused": found}))


if __name__ == "__main__":
    main()
