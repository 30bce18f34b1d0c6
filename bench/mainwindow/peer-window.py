#!/usr/bin/python3
"""What shared-beside.sh measures outside our program, on the X display in
DISPLAY: Pencil2D's window read through the screen, and a plain decode of
the reference scene's pictures. Needs Debian's Pillow (python3-pil) and
xdotool.

  peer-window.py calibrate PROJECT.pclx FOLDER
      Opens the project in Pencil2D, waits for its window to stand still,
      takes the screen, steps once (Right) and takes it again: the region
      where the canvas changed, and what it shows on frame 1, go to FOLDER.
  peer-window.py usable PROJECT.pclx FOLDER [COMMAND PREFIX...]
      Starts Pencil2D with the project (behind the prefix, e.g. taskset -c
      0,1), waits for frame 1 in the region, then sends Right until the
      region shows another frame; prints "usable_ms N" (from just before the
      start), "shown_ms N" (frame 1 on screen) and "keys N" (Rights sent).
  peer-window.py decode SCENE.kw FOLDER
      The pictures of a few frames of the scene's picture layers, taken from
      the file once into FOLDER, each decoded whole from memory; prints
      "frame_cpu_s S", the median processor time of one frame's pictures,
      and "pictures N" a frame.
"""
import base64
import io
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageGrab

# A pixel differs when a channel moves by more than this; a region shows
# the same frame while fewer than SAME of its pixels differ, another once
# more than OTHER do (a frame and the next share little).
LEVEL = 24
SAME = 0.005
OTHER = 0.05
CELL = 16


def screen():
    return ImageGrab.grab(xdisplay=os.environ["DISPLAY"])


def differing(a, b):
    """The share of pixels that differ between two pictures of one size."""
    mask = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > LEVEL else 0)
    return mask.histogram()[255] / float(a.width * a.height)


def start(project, prefix, home):
    # Its own temporary folder too: it offers to restore the project of a
    # run stopped before (a modal question) when it finds its work there.
    os.makedirs(home + "/tmp")
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                       XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache", TMPDIR=home + "/tmp")
    log = open(home + "/pencil2d.log", "w")
    return subprocess.Popen(prefix + ["pencil2d", project], env=environment, stdout=log,
                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# Our window's size in the bench: Pencil2D's main window is given it as
# soon as it shows (its own first size is smaller).
SIZE = ("1600", "1000")


def main_window(pid):
    """The process's main window once shown (given SIZE), or None: the
    largest shown, and larger than its dialogs."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    best, area = None, 600 * 400
    for window in found:
        shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shape.split() if "=" in line)
        size = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
        if size > area:
            best, area = window, size
    if best:
        subprocess.run(["xdotool", "windowsize", best, *SIZE], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return best


def press_right(window):
    subprocess.run(["xdotool", "windowfocus", window, "key", "Right"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def still(seconds, limit):
    """The screen once unchanged for seconds (or after limit seconds)."""
    deadline = time.monotonic() + limit
    last = screen()
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        now = screen()
        if differing(now, last) > 0:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= seconds:
            break
    return last


def changed_region(before, after):
    """The bounding box of the largest connected patch of cells that changed
    (the canvas, not the timeline's cursor or a frame number)."""
    mask = ImageChops.difference(before, after).convert("L").point(lambda v: 255 if v > LEVEL else 0)
    columns, rows = before.width // CELL, before.height // CELL
    small = mask.resize((columns, rows), Image.BOX).load()
    lit = {(x, y) for y in range(rows) for x in range(columns) if small[x, y] > 255 * 0.05}
    best = set()
    while lit:
        patch, todo = set(), [lit.pop()]
        while todo:
            x, y = todo.pop()
            patch.add((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in lit:
                    lit.remove(n)
                    todo.append(n)
        if len(patch) > len(best):
            best = patch
    if not best:
        return None
    xs = [x for x, _ in best]
    ys = [y for _, y in best]
    return (min(xs) * CELL, min(ys) * CELL, (max(xs) + 1) * CELL, (max(ys) + 1) * CELL)


def calibrate(project, folder):
    home = tempfile.mkdtemp(prefix="peer-home-")
    process = start(project, [], home)
    try:
        deadline = time.monotonic() + 180
        window = None
        while window is None and time.monotonic() < deadline:
            time.sleep(0.5)
            window = main_window(process.pid)
        if window is None:
            sys.exit("Pencil2D showed no window")
        # Its title names the project once it is read.
        name = os.path.basename(project)
        while name not in subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                         text=True).stdout and time.monotonic() < deadline:
            time.sleep(0.5)
        first = still(3.0, 180)
        press_right(window)
        second = still(2.0, 60)
        region = changed_region(first, second)
        if region is None:
            sys.exit("Pencil2D's window did not change on Right")
        os.makedirs(folder, exist_ok=True)
        first.crop(region).save(folder + "/frame1.png")
        first.save(folder + "/screen1.png")
        second.save(folder + "/screen2.png")
        with open(folder + "/region", "w") as out:
            out.write(" ".join(map(str, region)) + "\n")
        print("region %d %d %d %d" % region)
    finally:
        stop(process)
        shutil.rmtree(home, ignore_errors=True)


def usable(project, folder, prefix):
    with open(folder + "/region") as given:
        region = tuple(int(v) for v in given.read().split())
    frame1 = Image.open(folder + "/frame1.png").convert("RGB")
    home = tempfile.mkdtemp(prefix="peer-home-")
    begun = time.monotonic()
    process = start(project, prefix, home)
    try:
        shown = None
        window = None
        keys = 0
        last_key = 0.0
        while time.monotonic() - begun < 300:
            if window is None:
                window = main_window(process.pid)
            taken = time.monotonic()
            part = differing(screen().crop(region), frame1)
            if part < SAME and shown is None:
                shown = taken
            elif shown is not None and part > OTHER:
                print("usable_ms %.0f" % ((taken - begun) * 1000))
                print("shown_ms %.0f" % ((shown - begun) * 1000))
                print("keys %d" % keys)
                return
            # Again while it shows frame 1: a key before the window takes
            # keys is lost.
            if shown is not None and window and taken - last_key > 0.15:
                press_right(window)
                keys += 1
                last_key = taken
            time.sleep(0.01)
        sys.exit("Pencil2D did not step within 300 s")
    finally:
        stop(process)
        shutil.rmtree(home, ignore_errors=True)


SAMPLED = 8


def pictures(scene, folder):
    """The sampled frames' pictures (PNG) of the scene's reference layers,
    taken out of the file once: {frame: [paths]}."""
    listing = folder + "/pictures"
    if not os.path.exists(listing):
        os.makedirs(folder, exist_ok=True)
        layer, index, found = None, 0, []
        wanted = set(range(0, 240, 240 // SAMPLED))
        with open(scene, "rb") as text:
            for line in text:
                opened = re.search(rb'<layer [^>]*name="([^"]*)"[^>]*type="([a-z]*)"', line)
                if opened:
                    layer = opened.group(1).decode() if opened.group(2) == b"reference" else None
                    index = 0
                    continue
                if layer is None or b"<drawing" not in line and b"<image>" not in line:
                    continue
                if b"<drawing" in line:
                    index += 1
                    continue
                if index - 1 not in wanted:
                    continue
                payload = base64.b64decode(line.split(b"<image>")[1].split(b"</image>")[0])
                png = payload.find(b"\x89PNG")
                if png < 0:
                    continue
                name = "%s/%03d-%s.png" % (folder, index, re.sub(r"\W", "", layer))
                with open(name, "wb") as out:
                    out.write(payload[png:])
                found.append("%d %s" % (index, name))
        with open(listing, "w") as out:
            out.write("\n".join(found) + "\n")
    frames = {}
    with open(listing) as given:
        for line in given.read().split("\n"):
            if line:
                frame, path = line.split(" ", 1)
                frames.setdefault(int(frame), []).append(path)
    return frames


def decode(scene, folder):
    frames = pictures(scene, folder)
    if not frames:
        sys.exit("no pictures found in " + scene)
    costs = []
    for paths in frames.values():
        data = []
        for path in paths:
            with open(path, "rb") as given:
                data.append(given.read())
        before = time.process_time()
        for bytes_ in data:
            Image.open(io.BytesIO(bytes_)).load()
        costs.append(time.process_time() - before)
    print("frame_cpu_s %.4f" % statistics.median(costs))
    print("pictures %d" % max(len(p) for p in frames.values()))


if __name__ == "__main__":
    # Stopped, it stops Pencil2D too (the finally blocks run).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "calibrate" and len(sys.argv) == 4:
        calibrate(sys.argv[2], sys.argv[3])
    elif what == "usable" and len(sys.argv) >= 4:
        usable(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif what == "decode" and len(sys.argv) == 4:
        decode(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
