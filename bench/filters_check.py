#!/usr/bin/python3
"""Frame filters held against the tools users already have, in one run:
- the Mitchell kernel (B = C = 1/3) against ImageMagick's `-define filter:verbose=1 -filter Mitchell` table;
- our box and triangle resampling against Pillow's BOX and BILINEAR resize of the same picture padded by
  mirroring (Pillow would otherwise drop the taps outside the picture) and given the box that puts its
  sample centres on our corner-aligned positions: every channel within 1. Where a position falls exactly
  half-way between two samples, our box takes the one before it (its kernel is 1 on (-0.5, 0.5] of
  position - sample) and Pillow's the one after it, so the box is compared on the picture turned upside
  down and back to front, where both pick the same sample, leaving out the rows and columns that sit on
  such ties (rounding in Pillow's own position arithmetic may still tip them either way);
- our 3x3 median against Pillow's MedianFilter(3) on the interior pixels: equal;
- speed: ms per 640x480 frame resampled to 320x240, ours per kernel next to Pillow's BOX, BILINEAR and
  BICUBIC (Pillow's bicubic is another cubic with the same support).
Exits with 1 when a check fails.

Usage: bench/filters_check.py [BUILD_DIR]   (default build/native; needs /usr/bin/convert and Pillow)"""
import io
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'native')
BENCH = os.path.join(BUILD, 'bench', 'bench_filters')
CONVERT = '/usr/bin/convert'


def run(*args):
    return subprocess.run([BENCH] + list(args), check=True, capture_output=True, text=True).stdout


def builtin(name):
    data = subprocess.run([CONVERT, name, '-depth', '8', 'ppm:-'], capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(data)).convert('RGB'))


def mitchell():
    out = subprocess.run([CONVERT, 'null:', '-define', 'filter:verbose=1', '-filter', 'Mitchell', '-resize', '2x1',
                          'null:'], capture_output=True, text=True, check=True).stdout
    theirs = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and not line.startswith('#'):
            theirs[round(float(parts[0]), 2)] = float(parts[1])
    ours = {round(float(x), 2): float(v) for x, v in (l.split() for l in run('kernel', 'cubic').splitlines())}
    common = sorted(set(theirs) & set(ours))
    worst = max(abs(theirs[x] - ours[x]) for x in common)
    ok = len(common) >= 200 and worst < 1e-5
    print('Mitchell kernel: %d points of ImageMagick\'s table, largest difference %.2g  %s'
          % (len(common), worst, 'ok' if ok else 'FAILED'))
    return ok


def pillow_corner_aligned(picture, w, h, resample):
    """Pillow's resize sampled at our positions: output i on source i * (n - 1) / (d - 1), mirrored edges."""
    n_h, n_w = picture.shape[:2]
    sx, sy = (n_w - 1) / (w - 1), (n_h - 1) / (h - 1)
    pad = int(max(sx, sy, 1) * 2) + 2
    padded = np.pad(picture, ((pad, pad), (pad, pad), (0, 0)), mode='reflect')
    x0, y0 = pad + 0.5 - 0.5 * sx, pad + 0.5 - 0.5 * sy
    box = (x0, y0, x0 + w * sx, y0 + h * sy)
    return np.asarray(Image.fromarray(padded).resize((w, h), resample, box=box))


def untied(n, d):
    """The output positions that are not half-way between two samples."""
    t = np.arange(d) * (n - 1) / (d - 1)
    return np.abs(t - np.floor(t) - 0.5) > 1e-9


def resampling(pictures, tmp):
    ok = True
    for name, picture in pictures:
        src = os.path.join(tmp, 'src.ppm')
        Image.fromarray(picture).save(src)
        n_h, n_w = picture.shape[:2]
        for w, h in ((n_w // 2, n_h // 2), (n_w * 2 + 11, n_h * 2 + 5), (n_w * 3 // 7, n_h * 5 // 11)):
            for kind, resample in (('box', Image.BOX), ('triangle', Image.BILINEAR)):
                out = os.path.join(tmp, 'out.ppm')
                turned = kind == 'box'
                if turned:
                    Image.fromarray(picture[::-1, ::-1]).save(src)
                run('resize', kind, str(w), str(h), src, out)
                ours = np.asarray(Image.open(out).convert('RGB')).astype(int)
                if turned:
                    ours = ours[::-1, ::-1]
                    Image.fromarray(picture).save(src)
                theirs = pillow_corner_aligned(picture, w, h, resample).astype(int)
                diff = np.abs(ours - theirs)
                if turned:
                    diff = diff[untied(n_h, h)][:, untied(n_w, w)]
                good = diff.max() <= 1
                ok &= good
                print('  %-7s %4dx%-4d -> %4dx%-4d %-8s largest difference %d, %5.2f%% of values differ  %s'
                      % (name, n_w, n_h, w, h, kind, diff.max(), 100.0 * np.mean(diff > 0), 'ok' if good else 'FAILED'))
    return ok


def median(pictures, tmp):
    ok = True
    for name, picture in pictures:
        src, out = os.path.join(tmp, 'src.ppm'), os.path.join(tmp, 'out.ppm')
        Image.fromarray(picture).save(src)
        run('median', src, out)
        ours = np.asarray(Image.open(out).convert('RGB')).astype(int)
        theirs = np.asarray(Image.fromarray(picture).filter(ImageFilter.MedianFilter(3))).astype(int)
        diff = np.abs(ours[1:-1, 1:-1] - theirs[1:-1, 1:-1]).max()
        ok &= diff == 0
        print('  %-7s median 3x3, interior pixels: largest difference %d  %s' % (name, diff, 'ok' if diff == 0 else 'FAILED'))
    return ok


def speed():
    rng = np.random.default_rng(1)
    picture = Image.fromarray(rng.integers(0, 256, (480, 640, 3), dtype=np.uint8))
    timings = {}
    for label, resample in (('BOX', Image.BOX), ('BILINEAR', Image.BILINEAR), ('BICUBIC', Image.BICUBIC)):
        best = float('inf')
        for _ in range(5):
            t0 = time.perf_counter()
            for _ in range(20):
                picture.resize((320, 240), resample)
            best = min(best, (time.perf_counter() - t0) / 20)
        timings[label] = best * 1000
    ours = {}
    for line in run('speed').splitlines():
        for kind in ('cubic', 'triangle', 'box'):
            if line.startswith('resample to 320x240, ' + kind):
                ours[kind] = float(line.split()[-2])
    print('ms per 640x480 frame resampled to 320x240 (24-bit in; best of 5 rounds of 20):')
    for kind, label in (('box', 'BOX'), ('triangle', 'BILINEAR'), ('cubic', 'BICUBIC')):
        print('  ours %-8s %6.2f    Pillow %-8s %6.2f' % (kind, ours[kind], label, timings[label]))


def main():
    ok = mitchell()
    pictures = [('logo:', builtin('logo:')), ('rose:', builtin('rose:'))]
    with tempfile.TemporaryDirectory() as tmp:
        print('Resampling against Pillow (mirrored padding, corner-aligned box):')
        ok &= resampling(pictures, tmp)
        print('Median against Pillow:')
        ok &= median(pictures, tmp)
    speed()
    print('all checks passed' if ok else 'SOME CHECKS FAILED')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
