#!/usr/bin/python3
"""Quality per bit of our transform sound coding next to Opus and MP3, lossless sizes next to FLAC, and
encoding speed, on speech (espeak-ng), plucked tones and noise (sox) and recordings of Debian's
sound-theme-freedesktop package. Our figures go through the whole path: vexil encode puts the sound
into a movie, vexil decode takes it out again; the bit rate counts every byte of the sound chunks.

Metrics (numpy): the decoded sound is aligned to the original by cross-correlation, then segmental SNR
(20 ms segments, each clamped to -10..35 dB, silent segments skipped) and log-spectral distance (2048
samples, Hann window, half overlap, silent frames skipped), averaged over channels. No perceptual
measure is packaged in Debian; these are waveform measures, which favour waveform coders: Opus and MP3
shape their noise for the ear and lose SNR where they gain in listening.

Usage: bench/sound_quality.py [--quick]   (from the repository root, after scripts/build.sh native)
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VEXIL = os.path.join(ROOT, "build/native/tools/vexil")
ENCODE_BENCH = os.path.join(ROOT, "build/native/bench/bench_sound_encode")
THEME = "/usr/share/sounds/freedesktop/stereo"
QUICK = "--quick" in sys.argv

OURS_COSINE = [100, 101, 102, 104, 110, 130, 160, 199]
OURS_FOURIER = [200, 202, 204, 230]
LADDER = [12, 16, 24, 32, 48, 64, 96, 128, 192, 256]
TARGET_SEG_SNR = 15.0


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, ch, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    if width == 2:
        x = np.frombuffer(data, dtype="<i2").astype(np.float64)
    else:
        x = (np.frombuffer(data, dtype=np.uint8).astype(np.float64) - 128) * 256
    return rate, x.reshape(-1, ch)


def duration(path):
    rate, x = read_wav(path)
    return len(x) / rate


# ---- inputs ----

def make_inputs(work):
    sig = {}
    p = os.path.join(work, "speech.wav")
    run(["espeak-ng", "-w", p, "-s", "150",
         "The quick brown fox jumps over the lazy dog. A movie needs its sound to keep in step with the "
         "picture, frame after frame, without clicks or gaps."])
    sig["speech (espeak-ng, 22.05 kHz mono)"] = p
    notes = []
    for i, (a, b) in enumerate([(220, 330), (247, 392), (262, 440), (196, 294), (330, 494), (220, 659)] * 2):
        n = os.path.join(work, "note%d.wav" % i)
        run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", n, "synth", "0.5", "pluck", str(a), "pluck", str(b)])
        notes.append(n)
    p = os.path.join(work, "plucks.wav")
    run(["sox"] + notes + [p, "vol", "0.8"])
    sig["plucked tones (sox, 44.1 kHz stereo)"] = p
    p = os.path.join(work, "noise.wav")
    run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", p, "synth", "4", "pinknoise", "pinknoise", "vol", "0.5"])
    sig["pink noise (sox, 44.1 kHz stereo)"] = p
    for name, rate, what in [("alarm-clock-elapsed", 44100, "music"), ("audio-channel-front-left", 48000, "voice"),
                             ("phone-incoming-call", 44100, "ring"), ("trash-empty", 44100, "effect")]:
        src = os.path.join(THEME, name + ".oga")
        if not os.path.exists(src):
            continue
        p = os.path.join(work, name + ".wav")
        run(["sox", src, "-r", str(rate), "-b", "16", "-e", "signed-integer", p])
        _, x = read_wav(p)
        sig["%s (recording, %s, %.1f kHz %s)" % (name, what, rate / 1000, "stereo" if x.shape[1] == 2 else "mono")] = p
    if QUICK:
        keep = list(sig)[:2]
        sig = {k: sig[k] for k in keep}
    return sig


# ---- codecs: each returns (kbit/s, decoded wav) ----

def movie_sound_bytes(movie):
    """Bytes of every sound chunk in a movie (header and frame tables walked)."""
    with open(movie, "rb") as f:
        b = f.read()
    frames, flags = struct.unpack_from("<I", b, 12)[0], struct.unpack_from("<I", b, 20)[0]
    n = frames + (1 if flags & 1 else 0)
    tree = struct.unpack_from("<I", b, 52)[0]
    sizes = struct.unpack_from("<%dI" % n, b, 104)
    types = b[104 + 4 * n:104 + 5 * n]
    at = 104 + 5 * n + tree
    total = 0
    for i in range(n):
        size, t, p = sizes[i] & ~3, types[i], at
        if t & 1:
            p += 4 * b[p]  # the palette chunk gives its length in 4-byte units in its first byte
        for k in range(7):
            if t & (2 << k):
                length = struct.unpack_from("<I", b, p)[0]
                total += length
                p += length
        at += size
    return total


def ours(work, src, coding, quality, tag):
    secs = duration(src)
    frames = int(secs * 15) + 2
    rawb = os.path.join(work, "still%d.rawb" % frames)
    if not os.path.exists(rawb):
        run([VEXIL, "synth", "still", "16", "8", str(frames), rawb])
    movie = os.path.join(work, tag + ".vxl")
    args = [VEXIL, "encode", rawb, movie, "--rate", "15", "--sound", src, "--sound-coding", coding]
    if quality is not None:
        args += ["--sound-quality", str(quality)]
    run(args)
    out = os.path.join(work, tag + ".rawb")
    run([VEXIL, "decode", movie, out])
    return movie_sound_bytes(movie) * 8 / secs / 1000, os.path.join(work, tag + ".track0.wav")


def match_rate(decoded, rate, work, tag):
    r, _ = read_wav(decoded)
    if r == rate:
        return decoded
    fixed = os.path.join(work, tag + ".rate.wav")
    run(["sox", decoded, "-r", str(rate), fixed])
    return fixed


def opus(work, src, kbps, tag):
    rate, _ = read_wav(src)
    enc, dec = os.path.join(work, tag + ".opus"), os.path.join(work, tag + ".wav")
    run(["opusenc", "--quiet", "--bitrate", str(kbps), src, enc])
    run(["opusdec", "--quiet", "--rate", str(rate), enc, dec])
    return os.path.getsize(enc) * 8 / duration(src) / 1000, match_rate(dec, rate, work, tag)


def mp3(work, src, kbps, tag):
    rate, _ = read_wav(src)
    enc, dec = os.path.join(work, tag + ".mp3"), os.path.join(work, tag + ".wav")
    run(["lame", "--quiet", "--abr", str(kbps), src, enc])
    run(["lame", "--quiet", "--decode", enc, dec])
    return os.path.getsize(enc) * 8 / duration(src) / 1000, match_rate(dec, rate, work, tag)


# ---- metrics ----

def align(ref, test, max_lag=8192):
    a, b = ref.mean(axis=1), test.mean(axis=1)
    n = 1 << int(math.ceil(math.log2(len(a) + len(b))))
    c = np.fft.irfft(np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n)), n)
    lags = np.concatenate([c[:max_lag + 1], c[-max_lag:]])
    idx = int(np.argmax(lags))
    lag = idx if idx <= max_lag else idx - len(lags)  # test shifted right by -lag
    if lag >= 0:
        test = np.concatenate([np.zeros((lag, test.shape[1])), test])
    else:
        test = test[-lag:]
    if len(test) < len(ref):
        test = np.concatenate([test, np.zeros((len(ref) - len(test), test.shape[1]))])
    return test[:len(ref)]


def seg_snr(ref, test, rate):
    seg = int(rate * 0.02)
    out = []
    for c in range(ref.shape[1]):
        vals = []
        for i in range(0, len(ref) - seg + 1, seg):
            r, t = ref[i:i + seg, c], test[i:i + seg, c]
            e = np.sum(r * r)
            if e < seg * (32768 * 10 ** (-60 / 20)) ** 2:
                continue
            n = np.sum((r - t) ** 2)
            v = 35.0 if n == 0 else 10 * math.log10(e / n)
            vals.append(min(35.0, max(-10.0, v)))
        if vals:
            out.append(np.mean(vals))
    return float(np.mean(out))


def lsd(ref, test):
    n, hop = 2048, 1024
    win = np.hanning(n)
    out = []
    for c in range(ref.shape[1]):
        vals = []
        for i in range(0, len(ref) - n + 1, hop):
            r, t = ref[i:i + n, c], test[i:i + n, c]
            if np.sum(r * r) < n * (32768 * 10 ** (-60 / 20)) ** 2:
                continue
            pr = np.abs(np.fft.rfft(r * win)) ** 2
            pt = np.abs(np.fft.rfft(t * win)) ** 2
            eps = 1e-10 * pr.max() + 1e-3
            d = 10 * np.log10((pr + eps) / (pt + eps))
            vals.append(math.sqrt(np.mean(d * d)))
        if vals:
            out.append(np.mean(vals))
    return float(np.mean(out))


def measure(src, decoded):
    rate, ref = read_wav(src)
    _, test = read_wav(decoded)
    test = align(ref, test)
    return seg_snr(ref, test, rate), lsd(ref, test)


def rate_for(points, target):
    """Bit rate at which segmental SNR reaches target, interpolated in log(kbit/s)."""
    pts = sorted(points)
    if not pts:
        return "-"
    if pts[0][1] >= target:
        return "<%.0f" % pts[0][0]
    for (r0, s0), (r1, s1) in zip(pts, pts[1:]):
        if s0 < target <= s1:
            f = (target - s0) / (s1 - s0)
            return "%.0f" % math.exp(math.log(r0) + f * (math.log(r1) - math.log(r0)))
    return ">%.0f" % pts[-1][0]


def interpolate(points, kbps, which):
    pts = sorted(points)
    for (r0, *v0), (r1, *v1) in zip(pts, pts[1:]):
        if r0 <= kbps <= r1:
            f = (math.log(kbps) - math.log(r0)) / (math.log(r1) - math.log(r0))
            return v0[which] + f * (v1[which] - v0[which])
    return float("nan")


# ---- the runs ----

def quality_tables(work, signals):
    print("== Quality per bit (segmental SNR in dB, higher is better; log-spectral distance in dB, lower is better)")
    summary = []
    for label, src in signals.items():
        _, x = read_wav(src)
        stereo = x.shape[1] == 2
        rows = {"vexil": [], "opus": [], "mp3": []}
        qualities = OURS_COSINE + (OURS_FOURIER if stereo else [])
        for q in qualities:
            kbps, dec = ours(work, src, "transform", q, "v%d" % q)
            s, l = measure(src, dec)
            rows["vexil"].append((kbps, s, l, "quality %d" % q))
        for k in LADDER:
            for name, fn in (("opus", opus), ("mp3", mp3)):
                try:
                    kbps, dec = fn(work, src, k, "%s%d" % (name, k))
                except subprocess.CalledProcessError:
                    continue
                s, l = measure(src, dec)
                rows[name].append((kbps, s, l, "%d kbit/s asked" % k))
        print("\n-- %s, %.1f s" % (label, duration(src)))
        print("   %-6s %-18s %9s %9s %9s" % ("codec", "setting", "kbit/s", "segSNR", "LSD"))
        for name in ("vexil", "opus", "mp3"):
            for kbps, s, l, what in sorted(rows[name]):
                print("   %-6s %-18s %9.1f %9.2f %9.2f" % (name, what, kbps, s, l))
        print("   at our bit rates (the others interpolated between their own points):")
        print("   %9s %-12s %17s %17s" % ("kbit/s", "", "segSNR v/opus/mp3", "LSD v/opus/mp3"))
        for kbps, s, l, what in sorted(rows["vexil"]):
            o = [interpolate([r[:3] for r in rows[n]], kbps, i) for n in ("opus", "mp3") for i in (0, 1)]
            print("   %9.1f %-12s %5.1f/%5.1f/%5.1f %5.1f/%5.1f/%5.1f" % (kbps, what, s, o[0], o[2], l, o[1], o[3]))
        summary.append((label, [rate_for([(r[0], r[1]) for r in rows[n]], TARGET_SEG_SNR) for n in ("vexil", "opus", "mp3")]))
    print("\n== Bit rate (kbit/s) needed for %.0f dB segmental SNR" % TARGET_SEG_SNR)
    print("   %-58s %8s %8s %8s" % ("signal", "vexil", "opus", "mp3"))
    for label, r in summary:
        print("   %-58s %8s %8s %8s" % (label, r[0], r[1], r[2]))


def lossless_table(work, signals):
    print("\n== Lossless sizes (bytes of sound; vexil: every differential chunk, headers included)")
    print("   %-58s %10s %10s %10s %10s" % ("signal", "PCM", "level 0", "level 9", "flac -5"))
    for label, src in signals.items():
        rate, x = read_wav(src)
        pcm = x.size * 2
        sizes = []
        for q in (0, 9):
            kbps, dec = ours(work, src, "delta", q, "d%d" % q)
            sizes.append(int(round(kbps * 1000 / 8 * duration(src))))
            _, back = read_wav(dec)
            assert np.array_equal(back[:len(x)], x), "level %d is not lossless on %s" % (q, label)
        flac = os.path.join(work, "f.flac")
        run(["flac", "-5", "-f", "-s", "-o", flac, src])
        print("   %-58s %10d %10d %10d %10d" % (label, pcm, sizes[0], sizes[1], os.path.getsize(flac)))


def best_time(args, repeat=2):
    best = 1e30
    for _ in range(repeat):
        t = time.perf_counter()
        run(["taskset", "-c", "0"] + args)
        best = min(best, time.perf_counter() - t)
    return best


def speed_table(work):
    print("\n== Encoding speed on one core, 3 minutes of 44.1 kHz stereo (a recording looped), in x real time")
    src = os.path.join(THEME, "alarm-clock-elapsed.oga")
    one = os.path.join(work, "loop1.wav")
    if os.path.exists(src):
        run(["sox", src, "-r", "44100", "-b", "16", "-e", "signed-integer", one])
    else:
        run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", one, "synth", "6", "pluck", "220", "pluck", "330"])
    long = os.path.join(work, "three_minutes.wav")
    run(["sox", one, long, "repeat", "40", "trim", "0", "180"])
    secs = duration(long)
    for q in (104, 204):
        out = subprocess.run(["taskset", "-c", "0", ENCODE_BENCH, long, str(q), "2"], check=True,
                             capture_output=True, text=True).stdout.strip()
        print("   vexil transform (bench_sound_encode): " + out)
    t = best_time(["opusenc", "--quiet", "--bitrate", "64", long, os.path.join(work, "s.opus")])
    print("   opusenc --bitrate 64:  %.3f s: %.1f x real time" % (t, secs / t))
    t = best_time(["lame", "--quiet", "--abr", "128", long, os.path.join(work, "s.mp3")])
    print("   lame --abr 128:        %.3f s: %.1f x real time" % (t, secs / t))
    t = best_time(["flac", "-5", "-f", "-s", "-o", os.path.join(work, "s.flac"), long])
    print("   flac -5:               %.3f s: %.1f x real time" % (t, secs / t))
    ten = os.path.join(work, "ten.wav")
    run(["sox", long, ten, "trim", "0", "10"])
    cg = os.path.join(work, "cg.out")
    res = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=sound_encode_all",
                          "--callgrind-out-file=" + cg, ENCODE_BENCH, ten, "104"],
                         capture_output=True, text=True)
    for line in res.stderr.splitlines():
        if "Collected" in line or "refs" in line:
            n = int(line.split()[-1].replace(",", ""))
            print("   callgrind, quality 104: %d instructions for 10 s: %.1f M per second of sound" % (n, n / 10 / 1e6))
            break


def main():
    for tool in ("opusenc", "opusdec", "lame", "flac", "sox", "espeak-ng", "valgrind"):
        if not shutil.which(tool):
            sys.exit("missing " + tool + " (scripts/install-deps.sh installs it)")
    work = tempfile.mkdtemp(prefix="vexil-sound-quality-")
    try:
        signals = make_inputs(work)
        quality_tables(work, signals)
        lossless_table(work, signals)
        speed_table(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
