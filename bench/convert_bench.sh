#!/usr/bin/env bash
# Vexilor next to the formats users would pick instead, on the same frames, in one run: the real flics
# of ../shared/fixtures/flic, a 640x480 sprite animation and a 640x480 video clip reduced to 8 bits with
# one shared palette. For each: bytes and decode frames per second of our movie, a GIF of giflib with
# ImageMagick's frame differencing and a flic of our writer (bench_convert), the size of ImageMagick's
# own "-layers optimize" GIF, and callgrind instructions per decoded frame. Then conversion speed:
# frames per second of vexil convert on a 640x480 PNG sequence with a shared palette and a WAV track,
# next to ImageMagick making an optimized GIF of the same sequence.
# Usage: bench/convert_bench.sh [CLIP_FRAMES]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-60}
scripts/build.sh native >/dev/null
vexil=$PWD/build/native/tools/vexil
bench=$PWD/build/native/bench/bench_convert
magick=/usr/bin/convert
fixtures=${VEXIL_FIXTURES:-../shared/fixtures}
work=$(mktemp -d "${TMPDIR:-/tmp}/convert_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The frames of each content as a raw frame file of 8-bit frames (what every format is made from).
names=()
for f in "$fixtures"/flic/a.fli "$fixtures"/flic/2422.flc "$fixtures"/flic/hopper.fli "$fixtures"/flic/serenity.fli; do
  [ -f "$f" ] || continue
  name=$(basename "${f%.*}")
  "$vexil" convert "$f" -o "$work/$name.src.vxl" --quiet
  "$vexil" decode "$work/$name.src.vxl" "$work/$name.rawb" >/dev/null
  names+=("$name")
done
"$vexil" synth animation 640 480 200 "$work/sprites.rawb" --fps 25 >/dev/null
names+=(sprites)
# A video clip: a camera panning and zooming over a detailed picture, with sensor noise.
mkdir -p "$work/clip"
"$magick" -size 1400x1000 plasma:fractal -seed 5 -blur 0x1 \( -size 1400x1000 gradient:black-white \) \
  -compose overlay -composite "$work/scene.png"
for i in $(seq 1 "$frames"); do
  x=$((i * 8)); y=$((i * 4))
  "$magick" "$work/scene.png" -crop "$((720 - i))x$((540 - i))+$x+$y" +repage -resize 640x480! \
    -attenuate 0.3 +noise Gaussian "$work/clip/c$(printf %03d "$i").png"
done
"$vexil" convert "$work/clip/c???.png" --input-rate 25 --palette shared -o "$work/clip.src.vxl" --quiet
"$vexil" decode "$work/clip.src.vxl" "$work/clip.rawb" >/dev/null
names+=(clip)

for name in "${names[@]}"; do
  echo "== $name"
  "$bench" "$work/$name.rawb" "$name" "$work"
  # ImageMagick's own optimized GIF of the same frames.
  rm -rf "$work/png"; mkdir "$work/png"
  "$vexil" convert "$work/$name.vxl" -o "$work/png/f.png" --quiet
  delay=$("$vexil" info "$work/$name.vxl" | sed -n 's/.*(\([0-9.]*\) frames per second).*/\1/p')
  "$magick" -delay "$(awk "BEGIN{printf \"%d\", 100 / $delay + 0.5}")" "$work"/png/f*.png -layers optimize "$work/$name.im.gif"
  printf '  %-22s %12s\n' "GIF (ImageMagick)" "$(stat -c %s "$work/$name.im.gif")"
  printf '  callgrind instructions per decoded frame:'
  for kind in vxl gif flc; do
    [ -f "$work/$name.$kind" ] || continue
    out=$(valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --toggle-collect=bench_convert_decode \
      "$bench" --decode "$kind" "$work/$name.$kind" 1 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    n=$("$bench" --decode "$kind" "$work/$name.$kind" 1 | cut -d' ' -f1)
    printf ' %s %s' "$kind" "$((out / n))"
  done
  echo
done

echo "== conversion speed: $frames 640x480 PNG frames with a shared palette and a WAV track"
sox -n -r 44100 -c 2 -b 16 "$work/clip.wav" synth "$((frames / 25 + 1))" sine 300-600 vol 0.5
t0=$(date +%s.%N)
"$vexil" convert "$work/clip/c???.png" --input-rate 25 --palette shared --sound "$work/clip.wav" \
  --sound-coding delta -o "$work/speed.vxl" --quiet
t1=$(date +%s.%N)
"$magick" -delay 4 "$work"/clip/c*.png -layers optimize "$work/speed.gif"
t2=$(date +%s.%N)
awk -v n="$frames" -v a="$t0" -v b="$t1" -v c="$t2" -v vs="$(stat -c %s "$work/speed.vxl")" -v gs="$(stat -c %s "$work/speed.gif")" \
  'BEGIN{printf "  vexil convert:             %6.1f frames/s  (%d bytes, with sound)\n  ImageMagick -layers optimize GIF: %6.1f frames/s  (%d bytes)\n", n/(b-a), vs, n/(c-b), gs}'
