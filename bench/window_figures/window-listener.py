#!/usr/bin/env python3
"""Listens to a running keldra program over AT-SPI, as a screen reader does, while it runs a backup, and
measures what a user of the window meets. Prints one JSON object on stdout when it ends.

    window-listener.py PID WINDOW SECONDS [--keys KEY,KEY,...] [--key-every S] [--query-every S]
                       [--pages KEY,KEY,...] [--page-every S] [--stop-file FILE] [--log-line yes]

Every event the program sends is counted per second (of listening). With --keys, each of the keys is
typed into the window in turn (xdotool), one every --key-every seconds, and the time from the key to the
program's next focus event is measured (a key not answered within 10 s counts as 10 s): as this listener
hears it ("key_latencies", behind by its own backlog when it asks about a flood of events), and as a
second process hears it that listens to focus events alone and asks nothing ("prompt_key_latencies"). With --pages, the
window is switched to each page in turn every --page-every seconds; the page "popover" opens the tray
popover with a click on the tray icon (the next page's key, typed into the window, closes it). A second
process queries the program every --query-every seconds (its windows' names and states, their first
children's names and roles) and measures each answer. It ends after SECONDS, when FILE exists, when the
program has ended, or (with --until-idle) once the run has ended and the window has been quiet for 2 s.
With --log-line, the Activity log's top row is read from the tree every 0.1 s from the run's end on, each
change with its time ("log_tops").

The run's end is read from the program's worker threads (those whose processor time stops growing): "engine_end" is the last sample (every 0.1 s) at which their time had grown by a fifth of a core or more over the half second before, "last_event" the
arrival of the program's last event; both are seconds since listening began. "gui_busy_share" is the
main (GUI) thread's processor time over the wall time from the run's first worker time to its end.
"""
import datetime
import importlib.util
import json
import signal
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def _tree_reader():
    # The journeys' tree reader finds the program's application the same way.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration",
                        "atspi-tree.py")
    found = importlib.util.spec_from_file_location("atspi_tree", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def application(pid):
    return _tree_reader().application(pid, wait_seconds=30)


def thread_names(pid):
    """Each thread's name and processor seconds, for a look at which of them the run kept busy."""
    out = {}
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                line = stat.read()
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
            fields = line[line.rfind(")") + 2 :].split()
            out[f"{tid} {name}"] = (int(fields[11]) + int(fields[12])) / CLOCK_TICK
    except OSError:
        pass
    return out


def thread_seconds(pid):
    """The processor seconds of the program's main thread and of its other threads but those of its
    display and bus traffic: the run's workers."""
    main = 0.0
    pooled = 0.0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
        with open(f"/proc/{pid}/stat") as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                return None  # ended, not yet waited for
    except OSError:
        return None
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                line = stat.read()
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue
        fields = line[line.rfind(")") + 2 :].split()
        used = (int(fields[11]) + int(fields[12])) / CLOCK_TICK
        if tid == str(pid):
            main = used
        elif not name.startswith(("QDBus", "gmain", "gdbus", "QXcb", "dconf", "pool-spawner")):
            # The threads that carry the window's own traffic (D-Bus, X, GLib) are not the run's.
            pooled += used
    return main, pooled


def querier(pid, every, seconds, stop_file):
    """Asks the program what a reader asks, every `every` seconds; prints each answer's time."""
    app = application(pid)
    if app is None:
        print(json.dumps({"query_seconds": [], "query_errors": 1}))
        return
    started = time.monotonic()
    times = []
    failed = 0
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    while not stopping and time.monotonic() - started < seconds and os.path.exists(f"/proc/{pid}"):
        if stop_file and os.path.exists(stop_file):
            break
        asked = time.monotonic()
        try:
            for i in range(app.get_child_count()):
                window = app.get_child_at_index(i)
                if window is None:
                    continue
                window.get_name()
                window.get_state_set()
                for j in range(min(window.get_child_count(), 8)):
                    child = window.get_child_at_index(j)
                    if child is not None:
                        child.get_name()
                        child.get_role()
        except GLib.Error:
            failed += 1
        times.append(round(time.monotonic() - asked, 3))
        time.sleep(max(0.0, every - (time.monotonic() - asked)))
    print(json.dumps({"query_seconds": times, "query_errors": failed}))


def focus_watcher(seconds):
    """Hears only focus events and asks nothing about them, so it is never behind the program: prints
    the monotonic time of each, to tell the program's own delay from a listener's backlog."""
    heard = []
    loop = GLib.MainLoop()
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: (stopping.append(True), loop.quit()))

    def note(event):
        if event.detail1 == 1:
            heard.append(round(time.monotonic(), 3))

    listener = Atspi.EventListener.new(note)
    listener.register("object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    print("listening", file=sys.stderr, flush=True)
    loop.run()
    print(json.dumps({"focus_times": heard}))


def steady(per_second, acts, last):
    """The event counts of the whole seconds that began 2 s or more after every act before them."""
    counts = []
    for second in range(last):
        if any(act - 1 < second < act + 2 for act in acts):
            continue
        counts.append(per_second.get(second, 0))
    return counts


def log_list(pid):
    """The Activity log's list as a reader finds it: the element after the label "Log \u00b7 this session";
    None when the page does not show it."""
    app = application(pid)
    if app is None:
        return None
    try:
        label = _tree_reader().find_showing(app, "Log \u00b7 this session")
        section = label.get_parent() if label is not None else None
        return section.get_child_at_index(1) if section is not None else None
    except GLib.Error:
        return None


def top_log_line(log):
    """The time and text of the log list's top (newest) row; None when it has none or went."""
    try:
        row = log.get_child_at_index(0) if log.get_child_count() > 0 else None
        if row is None or row.get_child_count() < 3:
            return None
        return [row.get_child_at_index(0).get_name(), row.get_child_at_index(row.get_child_count() - 1).get_name()]
    except GLib.Error:
        return None


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tray_icon(pid):
    """The X window of the program's tray icon: its smallest visible window."""
    found = subprocess.run(
        ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ".*"],
        capture_output=True,
        text=True,
        check=False,
    ).stdout.split()
    best = None
    for window in found:
        shape = subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=False
        ).stdout
        values = dict(line.split("=", 1) for line in shape.split() if "=" in line)
        try:
            area = int(values["WIDTH"]) * int(values["HEIGHT"])
        except (KeyError, ValueError):
            continue
        if area > 0 and area <= 64 * 64 and (best is None or area < best[0]):
            best = (area, window)
    return best[1] if best else None


def main():
    arguments = sys.argv[1:]
    if arguments[0] == "--focus":
        focus_watcher(float(arguments[1]))
        return
    if arguments[0] == "--query":
        querier(int(arguments[1]), float(arguments[2]), float(arguments[3]), arguments[4] or None)
        return
    pid = int(arguments[0])
    window = arguments[1]
    seconds = float(arguments[2])
    options = {}
    rest = arguments[3:]
    for i in range(0, len(rest) - 1, 2):
        options[rest[i].lstrip("-")] = rest[i + 1]
    keys = [k for k in options.get("keys", "").split(",") if k]
    key_every = float(options.get("key-every", "1"))
    pages = [k for k in options.get("pages", "").split(",") if k]
    page_every = float(options.get("page-every", "10"))
    until_idle = options.get("until-idle") == "yes"
    query_every = float(options.get("query-every", "0"))
    stop_file = options.get("stop-file")

    app = application(pid)
    if app is None:
        print(json.dumps({"error": "no application with that process on the accessibility bus"}))
        return
    asking = None
    if query_every > 0:
        # Its own process: a question waits for its answer without holding up the events heard here.
        asking = subprocess.Popen(
            [sys.executable, __file__, "--query", str(pid), str(query_every), str(seconds), stop_file or ""],
            stdout=subprocess.PIPE,
            text=True,
        )

    watching = None
    if keys:
        # Only the program's accessibility bus is there: every focus event it carries is the program's.
        watching = subprocess.Popen(
            [sys.executable, __file__, "--focus", str(seconds)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True
        )
        watching.stderr.readline()

    loop = GLib.MainLoop()
    started = time.monotonic()
    per_second = {}
    # What sent the events of each second: (type, role, name) counted, for the busiest seconds' sources.
    sources = {}
    texts = []
    # The log's top row as read after the run's end: each change with its time.
    log_tops = []
    log_reader = {"list": None, "asked": -1.0}
    state = {
        "key_sent": None,
        "key_index": 0,
        "page_index": 0,
        "latencies": [],
        "latency_keys": [],
        "last_event": None,
        "engine_end": None,
        "pooled": None,
        "popovers_opened": 0,
        "run_start": None,
        "switches": [],
        "threads": {},
        "after_key": [],
        "samples": [],
        "keys_sent": [],
    }

    def now():
        return time.monotonic() - started

    def note(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
        except GLib.Error:
            return
        at = now()
        second = int(at)
        per_second[second] = per_second.get(second, 0) + 1
        try:
            what = (event.type, source.get_role_name(), (source.get_name() or "")[:40])
        except GLib.Error:
            what = (event.type, "?", "?")
        told = sources.setdefault(second, {})
        told[what] = told.get(what, 0) + 1
        state["last_event"] = round(at, 3)
        focused = (event.type == "object:state-changed:focused" and event.detail1 == 1) or event.type.startswith(
            "focus:"
        )
        if state["key_sent"] is not None and len(state["after_key"]) < 40:
            state["after_key"].append((round(at - state["key_sent"], 3), event.type, event.detail1))
        if focused and state["key_sent"] is not None:
            state["latencies"].append(round(at - state["key_sent"], 3))
            state["latency_keys"].append(state["key_name"])
            state["key_sent"] = None
        if isinstance(event.any_data, str) and event.any_data:
            texts.append((round(at, 3), event.any_data))
            del texts[:-50]

    listener = Atspi.EventListener.new(note)
    for kind in ("object:", "focus:", "window:"):
        listener.register(kind)

    key_times = []

    def run_over():
        return state["engine_end"] is not None and now() - state["engine_end"] > 3

    def send_key():
        if run_over():
            # The run has ended: no more keys, so the window may fall quiet.
            return True
        if state["key_sent"] is not None:
            waited = now() - state["key_sent"]
            if waited < 10:
                return True
            state["latencies"].append(10.0)
            state["latency_keys"].append(state["key_name"])
        key = keys[state["key_index"] % len(keys)]
        state["key_name"] = key
        state["key_index"] += 1
        xdotool("windowfocus", window)
        state["key_sent"] = now()
        key_times.append(state["key_sent"])
        xdotool("key", key)
        state["keys_sent"].append((round(started + state["key_sent"], 3), key))
        return True

    def switch_page():
        key = pages[state["page_index"] % len(pages)]
        state["page_index"] += 1
        state["switches"].append(now())
        if key == "popover":
            icon = tray_icon(pid)
            if icon is not None:
                xdotool("mousemove", "--window", icon, "4", "4", "click", "1")
                xdotool("mousemove", "0", "1000")
                state["popovers_opened"] += 1
            return True
        xdotool("windowfocus", window)
        xdotool("key", key)
        return True

    def read_log():
        # From the run's end on, the log's top row is read as a reader reads it, every tenth of a second.
        if options.get("log-line") != "yes" or state["engine_end"] is None:
            return
        # The workers' time has not grown for two samples: the run is over (or pausing, read all the same).
        if not 0.15 < now() - state["engine_end"] < 10:
            return
        if log_reader["list"] is None:
            if now() - log_reader["asked"] < 1:
                return
            log_reader["asked"] = now()
            log_reader["list"] = log_list(pid)
            if log_reader["list"] is None:
                return
        top = top_log_line(log_reader["list"])
        if top is None:
            log_reader["list"] = None
            return
        read_before = log_reader.get("read")
        log_reader["read"] = round(now(), 3)
        if not log_tops or log_tops[-1][1] != top:
            # With the local time of day, to compare with the row's own time (when the engine made the line).
            wall = datetime.datetime.now()
            of_day = wall.hour * 3600 + wall.minute * 60 + wall.second + wall.microsecond / 1e6
            log_tops.append([round(now(), 3), top, round(of_day, 3), read_before])

    def sample():
        used = thread_seconds(pid)
        ended = used is None
        if not ended:
            read_log()
        if not ended:
            state["threads"] = thread_names(pid)
            state["samples"].append((round(now(), 2), used[0], used[1]))
            # The run's workers at work: more than a fifth of a core over the last half second. A pool keeps
            # a trickle of processor time after the run (threads idling out, timers), which is not the run.
            recent = state["samples"][-6:]
            if state["pooled"] is not None and used[1] - recent[0][2] >= 0.1:
                state["engine_end"] = round(now(), 2)
                if state["run_start"] is None:
                    state["run_start"] = (round(now(), 2), used[0])
                state["run_end"] = (round(now(), 2), used[0])
            state["pooled"] = used[1]
        idle = (
            until_idle
            and state["engine_end"] is not None
            and state["run_start"] is not None
            and state["engine_end"] - state["run_start"][0] > 1
            and now() - state["engine_end"] > 3
            and (state["last_event"] is None or now() - state["last_event"] > 2)
        )
        if ended or idle or now() > seconds or (stop_file and os.path.exists(stop_file)):
            loop.quit()
            return False
        return True

    print("listening", file=sys.stderr, flush=True)
    if keys:
        GLib.timeout_add(int(key_every * 1000), send_key)
    if pages:
        GLib.timeout_add(int(page_every * 1000), switch_page)
    GLib.timeout_add(100, sample)
    loop.run()
    listener.deregister("object:")

    result = {
        "seconds": round(now(), 2),
        "events": sum(per_second.values()),
        "per_second": [per_second.get(s, 0) for s in range(int(now()) + 1)],
        # The seconds of the run itself: none within 2 s after a page was switched (a page made anew tells
        # its elements once) or after a key.
        "steady_seconds": steady(per_second, state["switches"] + key_times, int(now())),
        "key_latencies": state["latencies"],
        # The key each of those latencies is of.
        "latency_keys": state["latency_keys"],
        "key_unanswered": state["key_sent"] is not None,
        "last_event": state["last_event"],
        "engine_end": state["engine_end"],
        "popovers_opened": state["popovers_opened"],
        "last_texts": texts[-10:],
        # The log's top row read from the tree from the run's end on: [seconds, [time, text], local time of
        # day in seconds, the seconds of the read before] at each change.
        "log_tops": log_tops,
        # The three busiest seconds, each with its ten most frequent (count, type, role, name).
        "busiest_sources": [
            {
                "second": second,
                "events": per_second[second],
                "sources": sorted(
                    ([count, *what] for what, count in sources.get(second, {}).items()), reverse=True
                )[:10],
            }
            for second in sorted(per_second, key=per_second.get, reverse=True)[:3]
        ],
        "after_key": state["after_key"],
        "threads": state["threads"],
        "gui_thread_samples": state["samples"][:: max(1, len(state["samples"]) // 400)],
    }
    if state["run_start"] is not None:
        (start, main_start), (end, main_end) = state["run_start"], state["run_end"]
        result["run_seconds"] = round(end - start, 2)
        result["gui_busy_share"] = round((main_end - main_start) / (end - start), 3) if end > start else None
    if watching is not None:
        watching.terminate()
        try:
            said, _ = watching.communicate(timeout=30)
            focus_times = json.loads(said or "{}").get("focus_times", [])
        except (subprocess.TimeoutExpired, ValueError):
            focus_times = []
        # Each key's time to the first focus event after it, as the watcher heard it (10 s when none came
        # before the next key).
        prompt = []
        for i, (sent, key) in enumerate(state["keys_sent"]):
            following = state["keys_sent"][i + 1][0] if i + 1 < len(state["keys_sent"]) else float("inf")
            came = next((t for t in focus_times if t >= sent), None)
            prompt.append(round(came - sent, 3) if came is not None and came < following else 10.0)
        result["prompt_key_latencies"] = prompt
        result["prompt_latency_keys"] = [key for _, key in state["keys_sent"]]
    if asking is not None:
        asking.terminate()
        try:
            said, _ = asking.communicate(timeout=30)
            result.update(json.loads(said or "{}"))
        except (subprocess.TimeoutExpired, ValueError):
            result["query_errors"] = -1
    print(json.dumps(result))
    if os.environ.get("WINDOW_FIGURES_RAW"):
        # Everything heard, for a closer look than the figures give.
        with open(os.environ["WINDOW_FIGURES_RAW"], "a") as raw:
            raw.write(json.dumps(result) + "\n")


if __name__ == "__main__":
    main()
