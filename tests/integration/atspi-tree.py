#!/usr/bin/env python3
"""Reads a running program's accessibility tree over AT-SPI, as a screen reader does.

    atspi-tree.py PID tree            the tree of every window, as JSON on stdout
    atspi-tree.py PID events SECONDS  the object and focus events the program sends in that time, as JSON
    atspi-tree.py PID events SECONDS NAME  the same, after pressing (the first action of) the element NAME
    atspi-tree.py PID press NAME [WINDOW [ROLE]]  presses (the first action of) the shown element NAME (in
                                      the window named WINDOW unless it is "", of ROLE when given),
                                      listening to nothing
    atspi-tree.py PID events-until SECONDS ROLE  the same, until an element of ROLE is told as showing (or
                                      SECONDS pass)
    atspi-tree.py PID events-arrived SECONDS NAME QUIET  the same, until the element NAME is told as
                                      selected and then QUIET seconds pass with nothing told (or SECONDS pass)
    atspi-tree.py PID events-focused SECONDS NAME QUIET  the same, until the element NAME (*: any element with
                                      a name) is told as focused (a focus event) and then QUIET seconds pass
                                      with nothing told
    atspi-tree.py PID events-hidden SECONDS NAME QUIET  the same, until the element NAME is told as no longer
                                      showing and then QUIET seconds pass with nothing told
    atspi-tree.py PID events-notified SECONDS WORDS QUIET  the same, until a notification whose name begins
                                      with WORDS is told as showing and then QUIET seconds pass with nothing
                                      told
    atspi-tree.py PID focus           the elements with the focused state, in reading order, each as in the
                                      tree (without children) with its parent's role and name:
                                      {"focus": [...]}; a walk that reads little of the elements without it
    atspi-tree.py PID focused         the showing elements with the focused state:
                                      {"focused": [{"role": ..., "name": ...}, ...]}
    atspi-tree.py PID past            asks every element of the tree for the child at its count and past it,
                                      as a reader that counted the children before they went does:
                                      {"asked": {ROLE: N, ...}, "answered": [the elements that gave a child]}
    atspi-tree.py PID walk            walks the whole tree again and again without pause, reading each
                                      element's name, role, states, value, text, relations and children, as
                                      a reader's helper does, until its standard input closes:
                                      {"walks": N, "elements": N, "gone": N}
    atspi-tree.py PID bar SECONDS NAME FOLDER  reads the shown progress bar NAME about four times a second
                                      until it has shown and gone again (or SECONDS pass), each time first
                                      counting the objects (files ending ".olo") under FOLDER, and again
                                      after it: {"samples": [{"t", "objects", "value", "busy", "text",
                                      "after"}, ...]}
    atspi-tree.py 0 listen [text]     registers for what a screen reader registers for (window, focus,
                                      state, children and name events; with "text", the text changes too),
                                      with no program needed yet, and writes each event of any program as
                                      one JSON line as it arrives (its "pid" too, and a window's "extents")
                                      until its standard input closes

Each event: its type, detail1, its source's role and name, its data when that is text (a new name, the
text inserted or removed), for a change of value the value its source reads as the event arrives (what a
reader reads on hearing of it), and "t", the seconds from the start of listening to its arrival.

Each element: role, name, states, its value (current, minimum, maximum) when it has the value interface,
its text when it has the text interface, its actions' names when it has the action interface, its extents on
the screen, and its children in reading order.
"""
import json
import os
import select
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


def role_name(accessible):
    return Atspi.role_get_name(accessible.get_role()).replace(" ", "_")


def told_source(source):
    """An event's source as a reader reads it as the event arrives: its role and name, or, gone by then (a
    reader still takes its focus), "defunct" and no name."""
    try:
        return role_name(source), source.get_name() or ""
    except GLib.Error:
        return "defunct", ""


def state_names(states):
    return sorted(
        Atspi.StateType(s).value_nick for s in range(Atspi.StateType.LAST_DEFINED) if states.contains(s)
    )


def described(accessible, states):
    """The element's own part of the tree's node: all but its children."""
    node = {"role": role_name(accessible), "name": accessible.get_name() or ""}
    if accessible.get_description():
        node["description"] = accessible.get_description()
    node["states"] = state_names(states)
    interfaces = accessible.get_interfaces()
    if "Value" in interfaces:
        value = accessible.get_value_iface()
        node["value"] = {
            "current": value.get_current_value(),
            "minimum": value.get_minimum_value(),
            "maximum": value.get_maximum_value(),
        }
    if "Text" in interfaces:
        text = accessible.get_text_iface()
        node["text"] = text.get_text(0, text.get_character_count())
    if "Action" in interfaces:
        action = accessible.get_action_iface()
        node["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
    if "Component" in interfaces:
        box = accessible.get_extents(Atspi.CoordType.SCREEN)
        node["extents"] = [box.x, box.y, box.width, box.height]
    return node


def element(accessible, depth=0):
    node = described(accessible, accessible.get_state_set())
    children = []
    if depth < 60:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                children.append(element(child, depth + 1))
    node["children"] = children
    return node


def walked(pid, walk):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    # An element the program removes while it is read ends the walk: the walk is made again.
    for _ in range(5):
        try:
            return walk(app)
        except GLib.Error:
            time.sleep(0.1)
    return walk(app)


def tree(pid):
    return walked(pid, element)


def with_focus(accessible, found, parent=None, depth=0):
    states = accessible.get_state_set()
    if states.contains(Atspi.StateType.FOCUSED):
        node = described(accessible, states)
        node["parent"] = {"role": role_name(parent), "name": parent.get_name() or ""} if parent else {}
        found.append(node)
    if depth < 60:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                with_focus(child, found, accessible, depth + 1)
    return found


def focus(pid):
    def walk(app):
        return {"focus": with_focus(app, [])}

    return walked(pid, walk)


def find_showing(accessible, name, depth=0, role=None):
    if (
        accessible.get_name() == name
        and (role is None or role_name(accessible) == role)
        and accessible.get_state_set().contains(Atspi.StateType.SHOWING)
    ):
        return accessible
    if depth < 60:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            found = find_showing(child, name, depth + 1, role) if child is not None else None
            if found is not None:
                return found
    return None


def within_window(app, window):
    """The application's window named `window`, or the application itself when none is named."""
    if not window:
        return app
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and child.get_name() == window:
            return child
    return None


def press_named(app, name, window=None, role=None):
    # An element the program replaces while it is looked for is looked for again.
    for _ in range(5):
        try:
            top = within_window(app, window)
            target = find_showing(top, name, role=role) if top is not None else None
            if target is None:
                return {"error": "nothing named " + name + " is shown"}
            target.get_action_iface().do_action(0)
            return None
        except GLib.Error:
            time.sleep(0.2)
    return {"error": "the element named " + name + " went away before it was pressed"}


def press_element(pid, name, window=None, role=None):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    error = press_named(app, name, window, role)
    return error if error is not None else {"pressed": name}


def events(
    pid,
    seconds,
    press=None,
    until_role=None,
    arrived_name=None,
    quiet=0.0,
    arrived_type=None,
    arrived_detail=None,
    arrived_role=None,
):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    seen = []
    loop = GLib.MainLoop()
    started = time.monotonic()
    # When the element named arrived_name was told as selected, and when anything was last told.
    arrived = []
    last = [started]

    def note(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            role, name = told_source(source)
            seen.append(
                {
                    "type": event.type,
                    "detail1": event.detail1,
                    "role": role,
                    "name": name,
                    "t": round(time.monotonic() - started, 3),
                }
            )
            if isinstance(event.any_data, str):
                seen[-1]["data"] = event.any_data
            if "value" in event.type and "Value" in source.get_interfaces():
                seen[-1]["value"] = source.get_value_iface().get_current_value()
            last[0] = time.monotonic()
            if (
                arrived_name is not None
                and (
                    seen[-1]["name"] == arrived_name
                    or (arrived_name == "*" and seen[-1]["name"])
                    or (arrived_role is not None and seen[-1]["name"].startswith(arrived_name))
                )
                and (arrived_role is None or seen[-1]["role"] == arrived_role)
                and event.type == (arrived_type or "object:state-changed:selected")
                and (event.detail1 == 1 or arrived_type is not None)
                and (arrived_detail is None or event.detail1 == arrived_detail)
            ):
                arrived.append(last[0])
            if (
                until_role is not None
                and seen[-1]["role"] == until_role
                and event.type == "object:state-changed:showing"
                and event.detail1 == 1
            ):
                loop.quit()
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(note)
    for kind in ("object:", "focus:"):
        listener.register(kind)
    # The caller acts (presses keys) once the listener is in place.
    print("listening", file=sys.stderr, flush=True)
    if press is not None:
        # Let the program learn of the listener before it acts.
        time.sleep(0.5)
        error = press_named(app, press)
        if error is not None:
            return error
    GLib.timeout_add(int(seconds * 1000), loop.quit)

    def settled():
        if arrived and time.monotonic() - last[0] >= quiet:
            loop.quit()
            return False
        return True

    if arrived_name is not None:
        GLib.timeout_add(50, settled)
    loop.run()
    return {"events": seen}


# What a screen reader registers for: Orca's own list, short of the text and table events.
READER_EVENTS = (
    "window:",
    "focus:",
    "object:state-changed",
    "object:children-changed",
    "object:property-change:accessible-name",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:text-caret-moved",
)


def listen(text=False):
    def note(event):
        try:
            source = event.source
            line = {"type": event.type, "detail1": event.detail1, "pid": 0, "role": "", "name": ""}
            if source is not None:
                line["pid"] = source.get_process_id()
                line["role"], line["name"] = told_source(source)
            if isinstance(event.any_data, str):
                line["data"] = event.any_data
            if event.type.startswith("window:") and source is not None:
                # Windows of one name (a frame and a popover) told apart by their size.
                box = source.get_extents(Atspi.CoordType.SCREEN)
                line["extents"] = [box.x, box.y, box.width, box.height]
            print(json.dumps(line), flush=True)
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(note)
    for kind in READER_EVENTS + (("object:text-changed",) if text else ()):
        listener.register(kind)
    loop = GLib.MainLoop()

    def closed(*_):
        loop.quit()
        return False

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR, closed)
    print("listening", file=sys.stderr, flush=True)
    loop.run()
    return None


def past_children(pid):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    asked = {}
    answered = []

    def ask(accessible, depth):
        count = accessible.get_child_count()
        role = role_name(accessible)
        for index in (count, count + 1, count + 4):
            child = accessible.get_child_at_index(index)
            asked[role] = asked.get(role, 0) + 1
            if child is not None:
                answered.append({"role": role, "name": accessible.get_name() or "", "count": count, "index": index})
        if depth < 60:
            for i in range(count):
                child = accessible.get_child_at_index(i)
                if child is not None:
                    ask(child, depth + 1)

    # An element the program removes while it is asked ends the walk: the walk is made again. A program
    # that died answers nothing more.
    for _ in range(5):
        try:
            asked.clear()
            answered.clear()
            ask(app, 0)
            return {"asked": asked, "answered": answered}
        except GLib.Error as error:
            failure = str(error)
            time.sleep(0.1)
    return {"error": "the walk failed: " + failure}


def read_everything(accessible, depth, tally):
    """Reads what a reader's helper reads of an element and of everything inside it. An element that went
    while it was read is counted and passed over, and the walk goes on with the next one, as a reader's
    does."""
    try:
        accessible.get_name()
        accessible.get_role()
        accessible.get_description()
        accessible.get_state_set()
        interfaces = accessible.get_interfaces()
        if "Value" in interfaces:
            accessible.get_value_iface().get_current_value()
        if "Text" in interfaces:
            text = accessible.get_text_iface()
            text.get_text(0, text.get_character_count())
        for relation in accessible.get_relation_set():
            for i in range(relation.get_n_targets()):
                target = relation.get_target(i)
                if target is not None:
                    target.get_name()
        count = accessible.get_child_count()
    except GLib.Error:
        tally["gone"] += 1
        return
    tally["elements"] += 1
    if depth >= 60:
        return
    for i in range(count):
        try:
            child = accessible.get_child_at_index(i)
        except GLib.Error:
            tally["gone"] += 1
            continue
        if child is not None:
            read_everything(child, depth + 1, tally)


def walk_without_pause(pid):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    print("listening", file=sys.stderr, flush=True)
    tally = {"walks": 0, "elements": 0, "gone": 0}
    while not select.select([sys.stdin], [], [], 0)[0]:
        gone = tally["gone"]
        read_everything(app, 0, tally)
        tally["walks"] += 1
        if tally["gone"] > gone + 50:
            # Nothing answers (the program went): no spinning until the caller looks.
            time.sleep(0.1)
    return tally


def focused(pid):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    nodes = with_focus(app, [])
    return {"focused": [{"role": n["role"], "name": n["name"]} for n in nodes if "showing" in n["states"]]}


def objects_under(folder):
    return sum(
        1 for _, _, names in os.walk(folder) for name in names if name.endswith(".olo")
    )


def watch_bar(pid, seconds, name, folder):
    app = application(pid)
    if app is None:
        return {"error": "no application with that process on the accessibility bus"}
    started = time.monotonic()
    samples = []
    bar = None
    shown = False
    while time.monotonic() - started < seconds:
        objects = objects_under(folder)
        try:
            if bar is None or not bar.get_state_set().contains(Atspi.StateType.SHOWING):
                bar = find_showing(app, name, role="progress_bar")
            if bar is None:
                if shown:
                    break
            else:
                shown = True
                states = bar.get_state_set()
                text = bar.get_text_iface()
                samples.append(
                    {
                        "t": round(time.monotonic() - started, 3),
                        "objects": objects,
                        "value": bar.get_value_iface().get_current_value(),
                        "busy": states.contains(Atspi.StateType.BUSY),
                        "text": text.get_text(0, text.get_character_count()),
                    }
                )
                samples[-1]["after"] = objects_under(folder)
        except GLib.Error:
            bar = None
        time.sleep(0.25)
    return {"samples": samples}


def main():
    pid = int(sys.argv[1])
    mode = sys.argv[2]
    Atspi.init()
    if mode == "tree":
        result = tree(pid)
    elif mode == "events":
        result = events(pid, float(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else None)
    elif mode == "events-until":
        result = events(pid, float(sys.argv[3]), until_role=sys.argv[4])
    elif mode == "events-arrived":
        result = events(pid, float(sys.argv[3]), arrived_name=sys.argv[4], quiet=float(sys.argv[5]))
    elif mode == "events-focused":
        result = events(
            pid, float(sys.argv[3]), arrived_name=sys.argv[4], quiet=float(sys.argv[5]), arrived_type="focus:"
        )
    elif mode == "events-hidden":
        result = events(
            pid,
            float(sys.argv[3]),
            arrived_name=sys.argv[4],
            quiet=float(sys.argv[5]),
            arrived_type="object:state-changed:showing",
            arrived_detail=0,
        )
    elif mode == "events-notified":
        result = events(
            pid,
            float(sys.argv[3]),
            arrived_name=sys.argv[4],
            quiet=float(sys.argv[5]),
            arrived_type="object:state-changed:showing",
            arrived_detail=1,
            arrived_role="notification",
        )
    elif mode == "press":
        result = press_element(
            pid, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None, sys.argv[5] if len(sys.argv) > 5 else None
        )
    elif mode == "focus":
        result = focus(pid)
    elif mode == "focused":
        result = focused(pid)
    elif mode == "past":
        result = past_children(pid)
    elif mode == "walk":
        result = walk_without_pause(pid)
    elif mode == "bar":
        result = watch_bar(pid, float(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif mode == "listen":
        listen(len(sys.argv) > 3 and sys.argv[3] == "text")
        return
    else:
        raise SystemExit("unknown mode " + mode)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
