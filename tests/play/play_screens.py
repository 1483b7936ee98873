#!/usr/bin/python3
"""vexil play on an X display, driven by xdotool and read back with import: a paused frame, and the one
Enter steps to, equal the frames vexil decode gives, at 1x, 2x, 2x interlaced (every second row black),
2x smoothed (the pixels the smoothing keeps) and full screen (the picture in the middle, black around
it); '.' goes on to the next file (in the same window); Esc ends the player at once. Without a
display the player says so and ends with code 3.

Usage: play_screens.py VEXIL   (inside the test environment: scripts/wine-env.sh, display_env_start)
Exit codes: 0 passed, 1 failed, 77 skipped (no X display or a tool missing).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

VEXIL = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def read_rawb(path):
    """The frames of a raw frame file as RGB arrays (height x width x 3)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RAWB":
        raise ValueError(path + " is not a raw frame file")
    count, width, height, _ = struct.unpack_from("<IIIi", data, 4)
    at, palette, frames = 20, np.zeros((256, 3), np.uint8), []
    while len(frames) < count:
        (tag,) = struct.unpack_from("<I", data, at)
        at += 4
        if tag == 0:
            palette = np.frombuffer(data, np.uint8, 768, at).reshape(256, 3)
            at += 768
        else:
            pixels = np.frombuffer(data, np.uint8, width * height, at).reshape(height, width)
            at += width * height
            frames.append(palette[pixels])
    return frames


def title(wid):
    return subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()


def frame_number(wid):
    t = title(wid)
    return int(t.rsplit(" ", 1)[1]) if "Frame:" in t else 0


def key(wid, name):
    # The release may find the window gone (Esc): only the press matters.
    subprocess.run(["xdotool", "key", "--window", wid, name], capture_output=True)


def wait_for(predicate, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


def steady_frame(wid):
    """The frame number once the title has stayed on it for a while (paused), else None."""
    for _ in range(20):
        a = frame_number(wid)
        time.sleep(0.25)
        if a > 0 and frame_number(wid) == a:
            return a
    return None


def window_shot(wid):
    """The window's pixels, read from a screenshot of the root window."""
    geometry = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", wid).split())
    x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    shot = os.path.join(work, "shot.png")
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", shot], check=True)
    screen = np.asarray(Image.open(shot).convert("RGB"))
    return screen[y:y + h, x:x + w]


def compare(name, got, frame, mode):
    """Differences between the window's pixels and a decoded frame shown in mode."""
    want = frame
    if mode != "1x":
        want = np.repeat(np.repeat(frame, 2, axis=0), 2, axis=1)
    if mode == "fullscreen":
        want = frame
        h, w = want.shape[:2]
        oy, ox = (got.shape[0] - h) // 2, (got.shape[1] - w) // 2
        outside = got.copy()
        outside[oy:oy + h, ox:ox + w] = 0
        if outside.any():
            fail(f"{name}: the full screen around the picture is not black")
        got = got[oy:oy + h, ox:ox + w]
    if got.shape != want.shape:
        fail(f"{name}: the window shows {got.shape[1]}x{got.shape[0]}, not {want.shape[1]}x{want.shape[0]}")
        return
    if mode == "interlace":
        want = want.copy()
        want[1::2] = 0
    if mode == "smooth":
        # Each source pixel's lower right copy is the pixel itself; the other three are blends.
        got, want = got[1::2, 1::2], frame
    bad = np.argwhere((got != want).any(axis=2))
    if len(bad):
        y, x = bad[0]
        fail(f"{name}: {len(bad)} pixels differ, first at ({x},{y}): {got[y, x]} not {want[y, x]}")
    else:
        print(f"{name}: equal")


def play_case(name, mode, extra, files, frames, next_frames=None):
    """Pauses a playing movie, compares, steps with Enter and compares again; optionally goes on to the
    next file with '.'; then quits with Esc."""
    args = [VEXIL, "play"] + files + ["--show-frame", "--position", "16,16", "--loop", "0", "--mute"] + extra
    player = subprocess.Popen(args)
    try:
        find_window = lambda: subprocess.run(["xdotool", "search", "--name", "^vexil play"],
                                             capture_output=True, text=True).stdout.split()
        wid = wait_for(lambda: find_window() or player.poll() is not None)
        if player.poll() == 3:
            # Exit code 3 is "no display": a loaded Xvfb now and then refuses a connection. One more try
            # tells that apart from a player that cannot reach the display at all.
            print(f"{name}: the player could not reach the display; trying once more")
            time.sleep(1)
            player = subprocess.Popen(args)
        wid = wait_for(find_window)
        if not wid:
            fail(f"{name}: no window")
            return
        wid = wid[0]
        if not wait_for(lambda: frame_number(wid) >= 3):
            fail(f"{name}: the frames do not advance")
            return
        key(wid, "space")
        n = steady_frame(wid)
        if not n:
            fail(f"{name}: space does not pause")
            return
        compare(f"{name}, paused on frame {n}", window_shot(wid), frames[n - 1], mode)
        key(wid, "Return")
        stepped = n % len(frames) + 1
        if not wait_for(lambda: frame_number(wid) == stepped, 3):
            fail(f"{name}: Enter does not step from frame {n} to {stepped} (title {title(wid)!r})")
            return
        time.sleep(0.3)
        if frame_number(wid) != stepped:
            fail(f"{name}: after one step the frames go on")
        compare(f"{name}, stepped to frame {stepped}", window_shot(wid), frames[stepped - 1], mode)
        if next_frames is not None:
            key(wid, "period")
            if not wait_for(lambda: frame_number(wid) == 1, 3):
                fail(f"{name}: '.' does not start the next file")
                return
            compare(f"{name}, the next file's first frame", window_shot(wid), next_frames[0], mode)
        start = time.monotonic()
        key(wid, "Escape")
        try:
            code = player.wait(timeout=5)
            if code != 0:
                fail(f"{name}: the player ends with code {code}")
            print(f"{name}: Esc ended the player in {time.monotonic() - start:.2f} s")
        except subprocess.TimeoutExpired:
            fail(f"{name}: Esc does not end the player")
    finally:
        if player.poll() is None:
            player.kill()
            player.wait()


def main():
    if not VEXIL or not os.environ.get("DISPLAY"):
        print("usage: play_screens.py VEXIL, with DISPLAY set")
        return 77
    if subprocess.run(["xdpyinfo"], capture_output=True).returncode != 0:
        print("no X display: start the test environment (scripts/wine-env.sh)")
        return 77
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            print(tool + " is missing")
            return 77
    # Two movies of 64 x 48: sprites with palette changes at 10 frames a second, and noise.
    for name, kind, count in (("anim", "animation", 40), ("noise", "noise", 8)):
        raw, vxl = os.path.join(work, name + ".rawb"), os.path.join(work, name + ".vxl")
        run(VEXIL, "synth", kind, "64", "48", str(count), raw, "--fps", "10")
        run(VEXIL, "encode", raw, vxl)
        run(VEXIL, "decode", vxl, os.path.join(work, name + ".decoded.rawb"))
    anim = os.path.join(work, "anim.vxl")
    frames = read_rawb(os.path.join(work, "anim.decoded.rawb"))
    noise = read_rawb(os.path.join(work, "noise.decoded.rawb"))
    play_case("1x", "1x", [], [anim], frames)
    play_case("2x", "2x", ["--scale", "2"], [anim], frames)
    play_case("2x interlaced", "interlace", ["--interlace"], [anim], frames)
    play_case("2x smoothed", "smooth", ["--smooth"], [anim], frames)
    play_case("full screen", "fullscreen", ["--fullscreen"], [anim], frames)
    play_case("two files", "1x", [], [anim, os.path.join(work, "noise.vxl")], frames, noise)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    r = subprocess.run([VEXIL, "play", anim], env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 3 or "vexil: no display" not in r.stderr:
        fail(f"without a display: code {r.returncode}, {r.stderr.strip()!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    work = tempfile.mkdtemp()
    try:
        code = main()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(code)
