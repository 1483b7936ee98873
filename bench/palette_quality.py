#!/usr/bin/python3
"""Palette quality and analysis speed. PSNR of our 236- and 256-colour pictures (no dither) next to ImageMagick's
`-dither None -colors N` and Pillow's `quantize(N, MEDIANCUT)`, on ImageMagick's built-in wizard:, logo:
and rose: and on 20 frames of a real flic (one palette for the 20 frames, as a palette window of 20;
the other tools get the frames stacked into one picture). 236 colours: ours keeps the 20 system colours in
the other entries, as the graphics input does by default; the other tools simply get 236. "ours" maps
the pixels as delivered 8-bit frames are; "via GFile" is the whole graphics input on the same picture
(a PNG file, or the flic itself through our flic reader: GFileOpen, GFileGet), against its own 32-bit
delivery of the same frames.

Then the seconds our analysis takes for a window of 30 drifting 640x480 frames (histogram, reduction to
256 colours, placement) next to ImageMagick's `-colors 256` on the same frames stacked (its time for
reading and stacking them alone is measured and taken off).

Usage: bench/palette_quality.py [BUILD_DIR]   (default build/native; needs /usr/bin/convert and Pillow)"""
import io
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'native')
BENCH = os.path.join(BUILD, 'bench', 'bench_palette')
FLIC = os.path.join(ROOT, '..', 'shared', 'fixtures', 'flic', 'a.fli')
CONVERT = '/usr/bin/convert'


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float('inf') if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def builtin(name):
    data = subprocess.run([CONVERT, name, '-depth', '8', 'ppm:-'], capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(data)).convert('RGB'))


def flic_frames(count):
    """Frames of the flic as our flic reader delivers them: 6-bit palettes widened as (v << 2) | (v >> 4)
    (Pillow widens them as v << 2, so its levels are widened again here)."""
    im = Image.open(FLIC)
    frames = []
    for k in range(count):
        im.seek(k)
        pal = np.array(im.getpalette()[:768], dtype=np.int64).reshape(256, 3) >> 2
        pal = ((pal << 2) | (pal >> 4)).astype(np.uint8)
        frames.append(pal[np.asarray(im)])
    return frames


def ours(frames, n, tmp):
    names = []
    for i, f in enumerate(frames):
        names.append(os.path.join(tmp, 'in%d.ppm' % i))
        Image.fromarray(f).save(names[-1])
    out = os.path.join(tmp, 'ours.ppm')
    subprocess.run([BENCH, 'quantize', str(n), out] + names, check=True, capture_output=True)
    return np.asarray(Image.open(out).convert('RGB'))


def imagemagick(picture, n, tmp):
    src = os.path.join(tmp, 'im_in.ppm')
    Image.fromarray(picture).save(src)
    data = subprocess.run([CONVERT, src, '-dither', 'None', '-colors', str(n), '-depth', '8', 'ppm:-'],
                          capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(data)).convert('RGB'))


def pillow(picture, n):
    return np.asarray(Image.fromarray(picture).quantize(n, Image.Quantize.MEDIANCUT).convert('RGB'))


def main():
    inputs = [('wizard:', [builtin('wizard:')]), ('logo:', [builtin('logo:')]), ('rose:', [builtin('rose:')])]
    if os.path.exists(FLIC):
        inputs.append(('a.fli, 20 frames', flic_frames(20)))
    print('PSNR in dB (inf: exact), no dither')
    print('%-18s %6s %8s %9s %12s %8s %8s' % ('picture', 'colours', 'ours', 'via GFile', 'ImageMagick', 'Pillow',
                                              'ours-IM'))
    worst = float('inf')
    with tempfile.TemporaryDirectory() as tmp:
        for name, frames in inputs:
            stacked = np.concatenate(frames, axis=0)
            if name.startswith('a.fli'):
                source, count = FLIC, len(frames)
            else:
                source, count = os.path.join(tmp, 'picture.png'), 1
                Image.fromarray(frames[0]).save(source)
            for n in (236, 256):
                a = psnr(stacked, ours(frames, n, tmp))
                out = subprocess.run([BENCH, 'gfile', str(n), str(count), source], check=True, capture_output=True,
                                     text=True).stdout.split()
                via = float(out[1])
                b = psnr(stacked, imagemagick(stacked, n, tmp))
                c = psnr(stacked, pillow(stacked, n))
                margin = a - b if np.isfinite(b) else (0.0 if not np.isfinite(a) else -np.inf)
                worst = min(worst, margin)
                print('%-18s %6d %8.2f %9.2f %12.2f %8.2f %8.2f' % (name, n, a, via, b, c, margin))
    print('worst margin over ImageMagick: %.2f dB' % worst)
    window_speed()


def best_time(cmd, runs=3):
    best = float('inf')
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, capture_output=True)
        best = min(best, time.perf_counter() - t0)
    return best


def window_speed():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([BENCH, 'frames', tmp], check=True)
        frames = sorted(os.path.join(tmp, f) for f in os.listdir(tmp))
        out = subprocess.run([BENCH, 'window'], check=True, capture_output=True, text=True).stdout.split()
        ours = dict(zip(out[0::2], map(float, out[1::2])))
        im_all = best_time([CONVERT] + frames + ['-append', '-dither', 'None', '-colors', '256', 'null:'])
        im_read = best_time([CONVERT] + frames + ['-append', 'null:'])
    print()
    print('Seconds per 30-frame 640x480 analysis window (best of 3)')
    print('  ours: %.3f (histogram %.3f, palette %.3f)' % (ours['window_seconds'], ours['histogram_seconds'],
                                                          ours['palette_seconds']))
    print('  ImageMagick -colors 256: %.3f (%.3f with reading and stacking the frames)' % (im_all - im_read, im_all))


if __name__ == '__main__':
    main()
