#!/usr/bin/env bash
# Makes still pictures with ImageMagick for the Windows still-input tests, each with ImageMagick's own
# decoding beside it (NAME.rgb, or NAME.rgba for pictures with alpha). Usage: make_stills.sh OUTDIR
set -euo pipefail
out=$1
convert=/usr/bin/convert
mkdir -p "$out"
"$convert" rose: -strip "$out/p24.png"
"$convert" rose: -colors 40 PNG8:"$out/p8.png"
"$convert" rose: -quality 92 "$out/p.jpg"
"$convert" rose: -colors 60 "$out/p.gif"
"$convert" rose: -compress lzw "$out/p24.tif"
"$convert" rose: -alpha set -channel A -fx 'j/h' +channel "$out/pa.tif"
"$convert" rose: -type truecolor BMP3:"$out/p24.bmp"
for f in p24.png p8.png p.jpg p.gif p24.tif p24.bmp; do
  "$convert" "$out/$f" -depth 8 rgb:"$out/$f.rgb"
done
"$convert" "$out/pa.tif" -depth 8 rgba:"$out/pa.tif.rgba"
