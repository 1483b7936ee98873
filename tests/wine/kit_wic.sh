#!/usr/bin/env bash
# The still-image kit's Windows imaging path under Wine: makes PNG, JPEG, TIFF and GIF files with
# ImageMagick (and its pixels for each), lets kit_wic_check read them and write its own, then reads
# those back with Pillow (format, mode, size, pixels), tiffinfo (LZW) and ImageMagick (JPEG quality).
# Usage: kit_wic.sh KIT_WIC_CHECK_EXE [WINE]   (run inside scripts/wine-env.sh's environment)
set -uo pipefail
exe=$1
wine=${2:-${VEXIL_WINE:-wine}}
convert=/usr/bin/convert
python=/usr/bin/python3
if [ ! -x "$convert" ] || ! "$python" -c 'import PIL.Image, numpy' 2>/dev/null || [ -z "${WINEPREFIX:-}" ]; then
  echo "needs ImageMagick, Pillow and the Wine test environment (scripts/wine-env.sh)"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/in" "$dir/out"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The source pictures: gradients, noise and flat stripes, without and with an alpha ramp.
"$python" - "$dir/in" <<'PY'
import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
h, w = 23, 37
y, x = np.mgrid[0:h, 0:w]
rng = np.random.default_rng(7)
r, g = (x * 7 + y * 3) % 256, (x * y * 5 + rng.integers(0, 40, (h, w))) % 256
b = np.where((y // 4) % 2 == 0, 200, (x * 11) % 256)
Image.fromarray(np.dstack([r, g, b]).astype(np.uint8)).save(d + '/src.png')
Image.fromarray(np.dstack([r, g, b, (x * 255) // (w - 1)]).astype(np.uint8)).save(d + '/srca.png')
PY

# name kind bits tolerance alpha source options...
cases=(
  "rgb.png png 24 0 0 src PNG24:"
  "rgba.png png 24 0 1 srca PNG32:"
  "pal.png png 8 0 0 src -colors 200 PNG8:"
  "grey.png png 8 0 0 src -colorspace gray -depth 8 PNG:"
  "grey16.png png 8 1 0 src -colorspace gray -depth 16 PNG:"
  "inter.png png 24 0 1 srca -interlace PNG PNG32:"
  "rgb.jpg jpg 24 3 0 src -quality 90 JPG:"
  "grey.jpg jpg 8 3 0 src -colorspace gray JPG:"
  "prog.jpg jpg 24 3 0 src -interlace JPEG JPG:"
  "rgb.tif tif 24 0 0 src -compress None TIFF:"
  "lzw.tif tif 24 0 0 src -compress LZW TIFF:"
  "pal.tif tif 8 1 0 src -colors 200 -type Palette TIFF:"
  "grey.tif tif 8 0 0 src -colorspace gray TIFF:"
  "rgba.tif tif 24 0 1 srca TIFF:"
  "tiled.tif tif 24 0 0 src -define tiff:tile-geometry=16x16 TIFF:"
  "plain.gif gif 8 0 0 src -colors 200 GIF:"
  "inter.gif gif 8 0 0 src -colors 200 -interlace GIF GIF:"
)
for c in "${cases[@]}"; do
  read -r name kind bits tol alpha src rest <<<"$c"
  read -r -a opts <<<"$rest"
  prefix=${opts[-1]}
  unset 'opts[-1]'
  f=$dir/in/$name
  "$convert" "$dir/in/$src.png" "${opts[@]}" "$prefix$f" || fail "convert $name"
  "$convert" "$f[0]" -auto-orient -depth 8 rgb:"$f.rgb"
  [ "$alpha" = 1 ] && "$convert" "$f[0]" -auto-orient -alpha extract -depth 8 gray:"$f.alpha"
  echo "$name $kind 37 23 $bits $tol $alpha" >>"$dir/in/manifest.txt"
done

VEXIL_KIT_DIR=$("$wine" winepath -w "$dir" 2>/dev/null | tr -d '\r') "$wine" "$exe" || fail "kit_wic_check"

# What the kit wrote under Windows, as Pillow, tiffinfo and ImageMagick read it.
"$python" - "$dir/out" <<'PY' || failed=1
import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
want = {'a.png': ('PNG', 'P', ''), 'b.png': ('PNG', 'RGB', ''), 'c.png': ('PNG', 'RGBA', ''),
        'a.gif': ('GIF', 'P', ''), 'q30.jpg': ('JPEG', 'RGB', ''), 'q100.jpg': ('JPEG', 'RGB', ''),
        'lzw.tif': ('TIFF', 'RGB', 'tiff_lzw'), 'lzw8.tif': ('TIFF', 'P', 'tiff_lzw')}
bad = 0
for name, (fmt, mode, comp) in want.items():
    im = Image.open(d + '/' + name)
    seen = (im.format, im.mode, im.size, im.info.get('compression', '') if comp else '')
    if seen != (fmt, mode, (41, 27), comp):
        print('FAIL:', name, 'is', seen); bad = 1; continue
    expect = np.frombuffer(open(d + '/' + name + '.rgb', 'rb').read(), np.uint8)
    got = np.frombuffer(im.convert('RGB').tobytes() + (im.getchannel('A').tobytes() if mode == 'RGBA' else b''), np.uint8)
    err = np.abs(got.astype(int) - expect.astype(int))
    limit = {'q30.jpg': 255, 'q100.jpg': 3}.get(name, 0)
    if err.max() > limit or (name == 'q30.jpg' and err.mean() > 20):
        print('FAIL:', name, 'differs by up to', err.max(), 'mean', err.mean()); bad = 1
sys.exit(bad)
PY
for q in 30 100; do
  got=$(identify -format %Q "$dir/out/q$q.jpg")
  [ "$got" = "$q" ] || fail "q$q.jpg has quality $got"
done
for t in lzw lzw8; do
  tiffinfo "$dir/out/$t.tif" 2>/dev/null | grep -q "Compression Scheme: LZW" || fail "$t.tif is not LZW"
done
[ "$failed" = 0 ] && echo "kit_wic: all checks passed"
exit $failed
