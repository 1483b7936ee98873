#!/usr/bin/env bash
# Output writer speed next to Pillow, in one run: frames per second writing 640x480 frames to a BMP
# series, a PNG series and an uncompressed 24-bit AVI (ours), and Pillow saving the same frames as BMP
# and PNG files (Pillow writes no AVI; beside our AVI figure stands numpy writing the same 24-bit rows
# to one raw file, the floor any AVI writer stands on).
# Usage: bench/output_bench.sh [FRAMES]   (default 30; needs scripts/build.sh native)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-30}
work=$(mktemp -d /tmp/output-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "== $frames frames of 640x480, 32-bit input"
build/native/bench/bench_output "$work" "$frames"
/usr/bin/python3 - "$work" "$frames" <<'PY'
import sys, time
import numpy as np
from PIL import Image
work, frames = sys.argv[1], int(sys.argv[2])
x = np.arange(640, dtype=np.uint32)[None, :]
y = np.arange(480, dtype=np.uint32)[:, None]
pictures = []
for i in range(frames):
    rgb = np.empty((480, 640, 3), np.uint8)
    rgb[..., 0] = (x + 7 * i) & 255
    rgb[..., 1] = (y + 3 * i) & 255
    rgb[..., 2] = (x ^ y) & 255
    pictures.append(Image.fromarray(rgb, 'RGB'))
for ext, fmt in (('bmp', 'BMP'), ('png', 'PNG')):
    start = time.perf_counter()
    for i, im in enumerate(pictures):
        im.save('%s/pil%02d.%s' % (work, i, ext), fmt)
    print('Pillow %s: %.1f frames per second' % (ext, frames / (time.perf_counter() - start)))
start = time.perf_counter()
with open(work + '/raw.bgr', 'wb') as f:
    for im in pictures:
        np.ascontiguousarray(np.asarray(im)[::-1, :, ::-1]).tofile(f)
print('numpy raw 24-bit rows (no AVI writer in Pillow): %.1f frames per second' % (frames / (time.perf_counter() - start)))
PY
