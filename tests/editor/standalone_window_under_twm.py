#!/usr/bin/env python3
"""The standalone application's window stays where it is under a window manager.

Starts the application on a private 1280 x 800 X server under twm (which frames every window
and does not tell the window how large its frame is), clicks as a person does, with the
pointer: 30 clicks, on the gear button (each time the menu must open; it is closed again with
Escape or with the next click) and on empty parts of the drum panels, with a rest of a few
seconds now and then as a person looks at the screen. After every click the window and its
frame must still stand where twm first put them.

    standalone_window_under_twm.py STANDALONE

The user's data go to a new home folder, so the application starts as on a first start (at the
75 % size on this screen).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Generous limits: the test runs beside other work on two busy cores.
START_LIMIT_S = 120.0
STEP_LIMIT_S = 30.0
# A person's rest before a click. The application's window stops painting while nothing
# changes; the first paint after some seconds of that once moved the window.
REST_S = 3.5

# Where to click, from the top-left corner of the window's content at the 75 % size.
GEAR = (1003, 53)
EMPTY_PANELS = [(93, 229), (450, 229), (1000, 229), (270, 200)]


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


app_pid = None


def windows_on_screen():
    if app_pid is None:
        return ""
    return "; the application's windows on screen: " + ", ".join(
        hex(w) + " " + str(window_info(w)) for w in visible_windows(app_pid))


def wait_until(what, condition, limit=STEP_LIMIT_S):
    """Polls condition() until it returns something true; fails the test after the limit."""
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what + windows_on_screen())
        time.sleep(0.02)


def window_info(window, field_names=("Absolute upper-left X", "Absolute upper-left Y")):
    text = run("xwininfo", "-id", str(window))
    fields = [re.search(name + r":\s+(-?\d+)", text) for name in field_names]
    if not all(fields):
        return None
    return tuple(int(f.group(1)) for f in fields)


def parent_of(window):
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", run("xwininfo", "-id", str(window), "-tree"))
    return int(m.group(1), 16) if m else None


def root_window():
    m = re.search(r"Window id: (0x[0-9a-f]+)", run("xwininfo", "-root"))
    return int(m.group(1), 16)


def frame_of(window, root):
    """The window manager's frame: the ancestor of the window that is a child of the root."""
    frame = window
    while True:
        parent = parent_of(frame)
        if parent is None or parent == root:
            return frame
        frame = parent


def visible_windows(pid):
    return [int(w) for w in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]


def main():
    standalone = sys.argv[1]
    home = tempfile.mkdtemp(prefix="bv-twm-")
    processes = []

    def start(args, env=None, pass_fds=()):
        p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True, pass_fds=pass_fds)
        processes.append(p)
        return p

    try:
        # A free display number, told by the server itself.
        read_end, write_end = os.pipe()
        start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
              pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("the X server did not start")
        os.environ["DISPLAY"] = ":" + number
        root = root_window()

        start(["twm"])
        # twm is up once it has made its own windows (a bare server's root has none).
        wait_until("twm", lambda: not re.search(r"\b0 children", run("xwininfo", "-root", "-children")))

        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        app = start([standalone], env)
        global app_pid
        app_pid = app.pid

        window = wait_until("the application's window",
                            lambda: next((w for w in visible_windows(app.pid) if frame_of(w, root) != w), None),
                            START_LIMIT_S)
        frame = frame_of(window, root)
        placed = (window_info(window), window_info(frame))
        print("window", hex(window), "at", placed[0], "frame", hex(frame), "at", placed[1])

        # On a first start the application centres its window on the screen, and twm puts the
        # frame where the window asked to be.
        width, height = window_info(window, ("Width", "Height"))
        centred = (640 - width // 2, 400 - height // 2)
        if placed[1] != centred:
            raise AssertionError(f"the window's frame stands at {placed[1]}, not centred at {centred}")

        def check(step):
            now = (window_info(window), window_info(frame))
            if now != placed:
                raise AssertionError(f"{step}: the window moved from {placed[0]} (frame {placed[1]}) "
                                     f"to {now[0]} (frame {now[1]})")

        def click(point):
            x, y = placed[0][0] + point[0], placed[0][1] + point[1]
            # Held for a moment, as a finger holds a mouse button.
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.08",
                            "mouseup", "1"], check=True)

        def menu_open():
            return len(visible_windows(app.pid)) > 1

        def close_menu():
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_until("the menu to close (Escape)", lambda: not menu_open())

        # Two clicks on the gear (the menu opens; Escape closes it), then one on an empty part
        # of a panel, over and over.
        panel = 0
        for i in range(30):
            if i in (0, 10, 20):
                time.sleep(REST_S)

            if i % 3 == 2:
                click(EMPTY_PANELS[panel % len(EMPTY_PANELS)])
                panel += 1
                what = "click on a panel"
            else:
                click(GEAR)
                try:
                    wait_until("the gear menu to open", menu_open)
                except AssertionError:
                    check(f"click {i + 1} (gear)")
                    raise
                close_menu()
                what = "click on the gear"

            check(f"click {i + 1} ({what})")

        # Once more, after the last click's paints have gone out.
        click(GEAR)
        wait_until("the gear menu to open", menu_open)
        close_menu()
        check("after the last click")
        print("the window stayed at", placed[0], "through 30 clicks")
        return 0
    except AssertionError as e:
        print("FAILED:", e)
        return 1
    finally:
        for p in reversed(processes):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in reversed(processes):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
