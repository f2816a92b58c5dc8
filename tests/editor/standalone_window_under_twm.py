#!/usr/bin/env python3
"""The standalone application's window stays where it is under a window manager.

Starts the application on a private X server under twm (which frames every window and does not
tell the window how large its frame is) and uses it as a person does, with the pointer.

clicks (1280 x 800): 30 clicks, on the gear button (each time the menu must open; it is closed
again with Escape or with the next click) and on empty parts of the drum panels, with a rest of a
few seconds now and then as a person looks at the screen. After every click the window and its
frame must still stand where twm first put them.

sizes (1920 x 1080): the GUI size is changed through the gear menu (GUI > Size), clicking its
items, to 75 %, 100 % and 75 % again; the frame's top-left corner must stay where it stands.
Each change is kept by answering the editor's question (Return) and must stay. Then the window is
moved near the screen's bottom-right corner (as twm moves a window the user drags) and 100 % is
chosen: the window must be moved back by its frame, the whole frame on the screen, its top-left
corner no further than needed.

    standalone_window_under_twm.py STANDALONE [clicks|sizes]

The user's data go to a new home folder, so the application starts as on a first start (at the
largest size that fits the screen: 75 % on 1280 x 800, 100 % on 1920 x 1080).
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
STEP_LIMIT_S = 120.0
# A read of the screen (xwininfo, ImageMagick's import) that has not ended by then is given up and
# made again: import can wait for ever on a window that went away while it read it.
GRAB_LIMIT_S = 20.0
# A person's rest before a click. The application's window stops painting while nothing
# changes; the first paint after some seconds of that once moved the window.
REST_S = 3.5
# A person reads a menu that has just opened before clicking in it (JUCE's menus take no click
# released within a quarter of a second of their opening).
READ_MENU_S = 0.4
# The alert asking to keep a new size shows when this many orange pixels (its default button's)
# stand at the editor's centre: some 400 at the 75 % size, none without it.
ALERT_ORANGE = 100

# Where to click, from the top-left corner of the window's content at the 75 % size, whose
# content is SMALL_WIDTH wide; BAR is the application's own bar's width and height (the window's
# content is that much wider than the editor, and the editor starts that far down).
GEAR = (1003, 53)
SMALL_WIDTH = 1031
# The gear menu's first sizes (GUI > Size), as parts of the 100 % size.
SCALES = (0.75, 1.0)
BAR = (2, 29)
EMPTY_PANELS = [(93, 229), (450, 229), (1000, 229), (270, 200)]


def run(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, check=False, timeout=GRAB_LIMIT_S).stdout
    except subprocess.TimeoutExpired:
        return ""


app_pid = None


def windows_on_screen():
    if app_pid is None:
        return ""
    return "; the application's windows on screen: " + ", ".join(
        hex(w) + " " + str(window_info(w)) for w in visible_windows(app_pid))


# The programs the test started that must keep running (twm, the application), each with its
# name and the file its output goes to: one that exits fails the test at once, with what it said.
watched = []


def check_still_running():
    for name, process, log in watched:
        code = process.poll()
        if code is not None:
            with open(log, errors="replace") as f:
                said = f.read()[-2000:].strip()
            raise AssertionError(f"{name} exited ({code})" + (": " + said if said else ", printing nothing"))


def wait_until(what, condition, limit=STEP_LIMIT_S):
    """Polls condition() until it returns something true; fails the test after the limit."""
    end = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        check_still_running()
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what + windows_on_screen())
        time.sleep(0.02)


def twm_config(folder):
    """A configuration for twm that needs no font files: the system's own (its menus, bindings and
    colours) with every font set to "fixed", which every X server has built in. twm's default
    fonts come from X core font packages that a machine may not have, and without them twm exits
    at once."""
    try:
        with open("/etc/X11/twm/system.twmrc", errors="replace") as f:
            text = f.read()
    except OSError:
        text = ""
    text = re.sub(r'^(\s*(?:Title|Resize|Menu|Icon|IconManager)Font)\b.*$', r'\1 "fixed"', text, flags=re.M)
    for font in ("TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"):
        if not re.search(r"^\s*" + font + r"\b", text, flags=re.M):
            text = f'{font} "fixed"\n' + text
    path = os.path.join(folder, "twmrc")
    with open(path, "w") as f:
        f.write(text)
    return path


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


def window_bounds(window):
    """(x, y, width, height) of a window's outer edge, its X border included, on the screen."""
    text = run("xwininfo", "-id", str(window))
    fields = [re.search(name + r":\s+(-?\d+)", text)
              for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Border width")]
    if not all(fields):
        return None
    x, y, w, h, border = (int(f.group(1)) for f in fields)
    return (x, y, w + 2 * border, h + 2 * border)


def grab(args):
    """The pixels ImageMagick's import gives for these arguments; empty when it fails or hangs."""
    try:
        done = subprocess.run(["import", *args], capture_output=True, check=False, timeout=GRAB_LIMIT_S)
    except subprocess.TimeoutExpired:
        return b""
    return done.stdout if done.returncode == 0 else b""


def click_at(x, y):
    # Held for a moment, as a finger holds a mouse button.
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.08",
                    "mouseup", "1"], check=True)


def text_rows(window):
    """The vertical middles of a menu window's lines of text, top to bottom, on the screen.

    Read from the window's pixels: rows holding text (light on the dark menu, dimmer where an
    item is greyed) in bands of a few pixels; a separator is one thin line and no band."""
    bounds = window_bounds(window)
    if bounds is None:
        return []
    x, y, width, height = bounds
    pixels = grab(["-window", str(window), "-depth", "8", "gray:-"])
    if len(pixels) != width * height:
        return []
    lit = [any(p > 90 for p in pixels[r * width + 8: r * width + width - 8]) for r in range(height)]
    rows, top = [], None
    for r, on in enumerate(lit + [False]):
        if on and top is None:
            top = r
        elif not on and top is not None:
            if r - top >= 5:
                rows.append(y + (top + r) // 2)
            top = None
    return rows


def whole_rows(menu, what, need):
    """A menu's lines of text (see text_rows) once they are whole: at least need of them, and the
    same in two reads one after the other. A menu that has just come up may still be painting
    or taking its place: its first reads may show some of its lines, or none."""
    last = [None]

    def read():
        rows = text_rows(menu)
        whole = rows if len(rows) >= need and rows == last[0] else None
        last[0] = rows
        return whole

    return wait_until(f"{what}'s {need} lines of text or more, the same twice", read)


def highlighted(window, y):
    """Whether the menu item at the screen's y is lit (the pointer on it): its row's left margin,
    dark on a plain item, takes the highlight's colour."""
    bounds = window_bounds(window)
    if bounds is None:
        return False
    pixel = grab(["-window", str(window), "-crop", f"1x1+6+{y - bounds[1]}", "-depth", "8", "gray:-"])
    return len(pixel) == 1 and pixel[0] > 90


def main():
    standalone = sys.argv[1]
    case = sys.argv[2] if len(sys.argv) > 2 else "clicks"
    screen = {"clicks": (1280, 800), "sizes": (1920, 1080)}[case]
    home = tempfile.mkdtemp(prefix="bv-twm-")
    processes = []

    def start(args, env=None, pass_fds=(), watch=None):
        """Starts a program; with watch (its name), its output is kept and its exit fails the test."""
        log = os.path.join(home, (watch or "output").replace(" ", "-") + ".log")
        with open(log, "ab") as out:
            p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True, pass_fds=pass_fds)
        processes.append(p)
        if watch:
            watched.append((watch, p, log))
        return p

    try:
        # A free display number, told by the server itself.
        read_end, write_end = os.pipe()
        start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
               "-nolisten", "tcp"], pass_fds=(write_end,), watch="the X server")
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            check_still_running()
            raise AssertionError("the X server did not start")
        os.environ["DISPLAY"] = ":" + number
        root = root_window()

        # In the C locale twm's font set needs only the Latin-1 "fixed" font.
        start(["twm", "-f", twm_config(home)], dict(os.environ, LC_ALL="C"), watch="twm")
        # twm is up once it has made its own windows (a bare server's root has none).
        wait_until("twm", lambda: not re.search(r"\b0 children", run("xwininfo", "-root", "-children")))

        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        app = start([standalone], env, watch="the application")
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
        centred = (screen[0] // 2 - width // 2, screen[1] // 2 - height // 2)
        if placed[1] != centred:
            raise AssertionError(f"the window's frame stands at {placed[1]}, not centred at {centred}")

        if case == "clicks":
            clicks_stay(app, window, frame, placed)
        else:
            sizes_keep_the_frame(app, window, frame, screen)
        return 0
    except AssertionError as e:
        print("FAILED:", e)
        # BV_TWM_SCREENSHOT=FILE.png keeps the screen as the test failed, to look at.
        if os.environ.get("BV_TWM_SCREENSHOT"):
            subprocess.run(["import", "-window", "root", os.environ["BV_TWM_SCREENSHOT"]], check=False)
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


def clicks_stay(app, window, frame, placed):
    def check(step):
        now = (window_info(window), window_info(frame))
        if now != placed:
            raise AssertionError(f"{step}: the window moved from {placed[0]} (frame {placed[1]}) "
                                 f"to {now[0]} (frame {now[1]})")

    def click(point):
        click_at(placed[0][0] + point[0], placed[0][1] + point[1])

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


def gear_in(window):
    """The gear button's place on the screen, from the window's content at any size: the
    points above are at the 75 % size, below the application's own bar at the top."""
    x, y = window_info(window)
    width, _ = window_info(window, ("Width", "Height"))
    scale = (width - BAR[0]) / (SMALL_WIDTH - BAR[0])
    return x + round(GEAR[0] * scale), y + BAR[1] + round((GEAR[1] - BAR[1]) * scale)


def editor_centre(window):
    """The editor's centre on the screen (the window's content below the application's bar)."""
    x, y = window_info(window)
    width, height = window_info(window, ("Width", "Height"))
    return x + width // 2, y + BAR[1] + (height - BAR[1]) // 2


def alert_shows(window):
    """Whether the alert asking to keep a new size shows: it stands at the editor's centre, and
    its default button (OK) is the one orange thing there. Counts the orange pixels in a box
    around the centre that holds the button at any size and none of the panels' orange knobs."""
    cx, cy = editor_centre(window)
    width, height = window_info(window, ("Width", "Height"))
    half = (int(width * 0.15), int((height - BAR[1]) * 0.25))
    pixels = grab(["-window", "root", "-crop", f"{2 * half[0]}x{2 * half[1]}+{cx - half[0]}+{cy - half[1]}",
                   "-depth", "8", "rgb:-"])
    orange = sum(1 for i in range(0, len(pixels) - 2, 3)
                 if pixels[i] > 180 and 70 < pixels[i + 1] < 150 and pixels[i + 2] < 70)
    return orange >= ALERT_ORANGE


def sizes_keep_the_frame(app, window, frame, screen):
    def menus():
        return [w for w in visible_windows(app.pid) if w != window]

    def choose(menu, x, y):
        """Points at a menu's item, waits for it to light, then clicks it."""
        # A menu that has just come up may miss the first move (it may still be taking its
        # place); a person moves the pointer a little more.
        end = time.monotonic() + STEP_LIMIT_S
        for nudge in range(1000):
            subprocess.run(["xdotool", "mousemove", str(x + nudge % 2), str(y)], check=True)
            try:
                wait_until("the menu item to light", lambda: highlighted(menu, y), 2.0)
                break
            except AssertionError:
                if time.monotonic() > end:
                    raise
        click_at(x, y)

    def open_submenu(click_point, count, need):
        """Clicks and waits for the count-th menu window; returns it once its text is whole, with
        need lines or more."""
        def new_menu():
            return next((w for w in menus() if w not in opened), None)

        if opened:
            choose(opened[-1], *click_point)
            menu = wait_until(f"menu {count} to open", new_menu)
        else:
            # The gear; a person clicks again when a window that has just come up does not
            # answer yet.
            end = time.monotonic() + START_LIMIT_S
            menu = None
            while menu is None:
                click_at(*click_point)
                try:
                    menu = wait_until("the gear menu to open", new_menu, 5.0)
                except AssertionError:
                    if time.monotonic() > end:
                        raise
        opened.append(menu)
        rows = whole_rows(menu, f"menu {count}", need)
        time.sleep(READ_MENU_S)
        x, _, width, _ = window_bounds(menu)
        return menu, rows, x + width // 3

    def choose_size(item):
        """Gear > GUI (the fourth line) > Size (the first) > the item-th size, by clicks."""
        opened.clear()
        _, rows, x = open_submenu(gear_in(window), 1, 4)
        _, rows, x = open_submenu((x, rows[3]), 2, 1)
        sizes, rows, x = open_submenu((x, rows[0]), 3, len(SCALES))
        choose(sizes, x, rows[item])
        wait_until("the menus to close", lambda: not menus())
        # The window takes the new size (it may pass through others while the editor is rebuilt).
        wanted = size_at(SCALES[item])
        return wait_until(f"the window's size at {round(SCALES[item] * 100)} %: {wanted}",
                          lambda: has_size(wanted))

    def has_size(wanted):
        size = window_info(window, ("Width", "Height"))
        return size if abs(size[0] - wanted[0]) <= 1 and abs(size[1] - wanted[1]) <= 1 else None

    def keep_the_size(name):
        """Answers the editor's question whether to keep the new size (it comes once the skin
        at that size has loaded) with Return (OK is its default button), the pointer over the
        window, which under twm gives it the keys; then the size must stay."""
        size = window_info(window, ("Width", "Height"))
        wait_until(f"the alert asking to keep {name}", lambda: alert_shows(window))
        subprocess.run(["xdotool", "mousemove", *map(str, editor_centre(window))], check=True)
        end = time.monotonic() + STEP_LIMIT_S
        while True:
            subprocess.run(["xdotool", "key", "Return"], check=True)
            try:
                wait_until(f"the alert asking to keep {name} to close", lambda: not alert_shows(window), 5.0)
                break
            except AssertionError:
                if time.monotonic() > end:
                    raise
        if not has_size(size):
            raise AssertionError(f"{name} was not kept: the window went from {size} to "
                                 f"{window_info(window, ('Width', 'Height'))}")

    # After each change the editor asks whether to keep the new size (and goes back after 15 s
    # without an answer); until answered, the question takes every click in the window.
    opened = []
    frame_at = window_bounds(frame)[:2]
    # The window's size at a scale of the size it starts at (100 %), the application's bar kept.
    start_size = window_info(window, ("Width", "Height"))

    def size_at(scale):
        return (BAR[0] + round((start_size[0] - BAR[0]) * scale), BAR[1] + round((start_size[1] - BAR[1]) * scale))

    # Smaller, larger and smaller again, each where the window stands.
    for item, name in ((0, "75 %"), (1, "100 %"), (0, "75 %")):
        size = choose_size(item)
        now = window_bounds(frame)
        print("at", name, "the window is", size, "its frame", now)
        if now[:2] != frame_at:
            raise AssertionError(f"the size change to {name} moved the frame's top-left corner from "
                                 f"{frame_at} to {now[:2]}")
        keep_the_size(name)
        if window_bounds(frame)[:2] != frame_at:
            raise AssertionError(f"keeping {name} moved the frame's top-left corner from "
                                 f"{frame_at} to {window_bounds(frame)[:2]}")

    # At 75 %, moved near the bottom-right corner, where 100 % does not fit: moved as twm moves
    # a window the user drags (its frame goes where the window is asked to be). (A real drag
    # holds the whole X server while it lasts.)
    x, y, width, height = window_bounds(frame)
    target = (screen[0] - width - 60, screen[1] - height - 60)
    subprocess.run(["xdotool", "windowmove", str(window), str(target[0]), str(target[1])], check=True)
    dragged = wait_until("the window to be moved",
                         lambda: (lambda b: b if b[:2] != (x, y) and window_info(window)[1] > b[1] else None)(
                             window_bounds(frame)))
    print("moved near the corner, the frame is", dragged)

    size = choose_size(1)

    def on_screen():
        b = window_bounds(frame)
        return b if b[2] > width and b[0] >= 0 and b[1] >= 0 and b[0] + b[2] <= screen[0] \
            and b[1] + b[3] <= screen[1] else None

    try:
        now = wait_until("the frame to be moved back onto the screen", on_screen)
    except AssertionError:
        raise AssertionError(f"at 100 % (window {size}) the frame stands at {window_bounds(frame)}, "
                             f"not on the {screen} screen")
    # Moved no further than the screen's edges ask for.
    wanted = (screen[0] - now[2], screen[1] - now[3])
    if now[:2] != wanted:
        raise AssertionError(f"the frame was moved back to {now[:2]}, not to {wanted}")
    print("moved back, the frame is", now)
    keep_the_size("100 %")
    if window_bounds(frame) != now:
        raise AssertionError(f"keeping 100 % moved the frame from {now} to {window_bounds(frame)}")


if __name__ == "__main__":
    sys.exit(main())
