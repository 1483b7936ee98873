#!/usr/bin/python3
"""vexil play on damaged movies: a corpus made at test time from our encoder's output (cut short at
places in the header, the frame index, the trees and the frames; single bytes flipped all over the
file) is played; the player must end by itself, cleanly, with a message whenever it stopped early or
could not open a file, and never crash (a sanitizer report counts as a crash).

Usage: play_damaged.py VEXIL   (inside the test environment: scripts/wine-env.sh, display_env_start)
Exit codes: 0 passed, 1 failed, 77 skipped (no X display).
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

VEXIL = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
LIMIT_S = 60  # a movie of 30 frames at 25 per second ends long before this
failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def make_movies(work):
    """Two movies of 30 frames with stereo sound: raw and differentially coded, the second with a ring
    frame."""
    raw = os.path.join(work, "a.rawb")
    subprocess.run([VEXIL, "synth", "animation", "64", "48", "30", raw, "--fps", "25"], check=True,
                   capture_output=True)
    wav = os.path.join(work, "a.wav")
    t = np.arange(22050 * 2) / 22050.0
    pcm = (np.stack([np.sin(2 * np.pi * 440 * t), np.sin(2 * np.pi * 660 * t)], axis=1) * 12000).astype("<i2")
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(pcm.tobytes())
    movies = []
    for name, extra in (("raw", []), ("delta", ["--sound-coding", "delta", "--ring"])):
        vxl = os.path.join(work, name + ".vxl")
        subprocess.run([VEXIL, "encode", raw, vxl, "--sound", wav] + extra, check=True, capture_output=True)
        with open(vxl, "rb") as f:
            movies.append((name, f.read()))
    return movies


def data_start(movie):
    """Where the frames begin: after the header, the frame index and the trees."""
    frames, flags = struct.unpack_from("<I", movie, 12)[0], struct.unpack_from("<I", movie, 20)[0]
    entries = frames + (flags & 1)
    return 104 + 5 * entries + struct.unpack_from("<I", movie, 52)[0], entries


def corpus(movies):
    """(name, bytes, timed) for every damaged movie. Timed ones play at their own pace (their damage
    lies in the frames, so the header's frame period is intact); the rest play without frame timing."""
    rng = random.Random(15)
    out = []
    for name, movie in movies:
        start, entries = data_start(movie)
        cuts = {10: "header", 104 + 2 * entries: "frame index", start - 3: "trees", start + 40: "frame 0",
                len(movie) // 3: "a third", len(movie) // 2: "half", len(movie) - 1: "the last byte"}
        for at, where in sorted(cuts.items()):
            out.append((f"{name} cut at {where} ({at})", movie[:at], False))
        for i in range(16):
            at = rng.randrange(len(movie)) if i < 12 else rng.randrange(start, len(movie))
            damaged = bytearray(movie)
            damaged[at] ^= 1 << rng.randrange(8)
            out.append((f"{name} with byte {at} flipped", bytes(damaged), i >= 14))
    return out


def main():
    if not VEXIL or not os.environ.get("DISPLAY"):
        print("usage: play_damaged.py VEXIL, with DISPLAY set")
        return 77
    if subprocess.run(["xdpyinfo"], capture_output=True).returncode != 0:
        print("no X display: start the test environment (scripts/wine-env.sh)")
        return 77
    work = tempfile.mkdtemp()
    try:
        path = os.path.join(work, "damaged.vxl")
        counts = {}
        for name, data, timed in corpus(make_movies(work)):
            with open(path, "wb") as f:
                f.write(data)
            args = [VEXIL, "play", path, "--position", "0,0"] + ([] if timed else ["--fast"])
            try:
                r = subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=LIMIT_S)
            except subprocess.TimeoutExpired:
                fail(f"{name}: still playing after {LIMIT_S} s")
                continue
            said = [line for line in r.stderr.splitlines() if line.startswith("vexil: ") and "note:" not in line]
            if r.returncode < 0 or "Sanitizer" in r.stderr or "runtime error" in r.stderr:
                fail(f"{name}: the player crashed (code {r.returncode}):\n{r.stderr[-2000:]}")
            elif r.returncode not in (0, 1, 3):
                fail(f"{name}: the player ended with code {r.returncode}")
            elif r.returncode != 0 and not said:
                fail(f"{name}: the player ended with code {r.returncode} and said nothing")
            elif said and r.returncode == 0:
                fail(f"{name}: the player complained ({said[0]}) but ended with code 0")
            counts[r.returncode] = counts.get(r.returncode, 0) + 1
        print("ended with code: " + ", ".join(f"{code}: {n} movies" for code, n in sorted(counts.items())))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
