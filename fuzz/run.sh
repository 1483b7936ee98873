#!/usr/bin/env bash
# Builds the fuzzers with clang, seeds a corpus with small movies of our encoder (with and without sound
# tracks; or the files of the target's format) and runs one fuzzer.
# Usage: fuzz/run.sh [decode_fuzz|stream_fuzz|open_fuzz|flic_fuzz|kit_FORMAT_fuzz] [SECONDS]   (default:
# decode_fuzz for 600 s)
# flic_fuzz is seeded with the flic fixtures and its regressions (fuzz/regressions/flic-*). The kit
# targets (kit_bmp_fuzz, kit_pcx_fuzz, kit_tga_fuzz, kit_gif_fuzz, kit_jpeg_fuzz, kit_png_fuzz,
# kit_tiff_fuzz) are seeded with small pictures made by ImageMagick and their regressions
# (fuzz/regressions/kit-*).
# Findings land in build/fuzz/ as crash-*, leak-*, timeout-* or oom-*: copy each into fuzz/regressions
# (named after the target; movies are replayed by test_runtime).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-decode_fuzz}
seconds=${2:-600}
scripts/build.sh native >/dev/null
[ -f build/fuzz/build.ninja ] || cmake -S . -B build/fuzz -G Ninja -DVEXIL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz --target "$target" -j "$(nproc)" >/dev/null

corpus=build/fuzz/corpus-$target
seeds=build/fuzz/seeds
mkdir -p "$corpus" "$seeds"
vexil=build/native/tools/vexil
if [[ $target == kit_*_fuzz ]]; then
  format=${target#kit_}
  format=${format%_fuzz}
  convert=/usr/bin/convert
  src=$seeds/kit-src.png
  "$convert" -size 13x7 plasma:fractal -seed 3 "$src" 2>/dev/null || "$convert" -size 13x7 gradient:red-blue "$src"
  case $format in
    bmp)  variants=("bmp3:" "-colors 16 bmp3:" "-colors 200 -compress RLE bmp3:" "-monochrome bmp3:" "bmp2:"
                    "-define bmp:subtype=RGB565 bmp:" "-alpha set bmp:") ;;
    pcx)  variants=("pcx:" "-colors 200 pcx:" "-alpha set pcx:" "-monochrome pcx:") ;;
    tga)  variants=("tga:" "-compress RLE tga:" "-colors 200 tga:" "-colors 200 -compress RLE tga:"
                    "-colorspace gray tga:" "-alpha set -compress RLE tga:") ;;
    gif)  variants=("gif:" "-interlace GIF gif:" "-colors 4 gif:") ;;
    jpeg) variants=("jpg:" "-interlace JPEG jpg:" "-colorspace gray jpg:" "-colorspace CMYK jpg:") ;;
    png)  variants=("png:" "PNG8:" "PNG48:" "-interlace PNG png:" "-colorspace gray png:") ;;
    tiff) variants=("tif:" "-compress LZW tif:" "-colors 16 -type Palette tif:" "-endian MSB tif:"
                    "-alpha set -interlace Plane tif:" "-define tiff:tile-geometry=16x16 tif:") ;;
  esac
  i=0
  for v in "${variants[@]}"; do
    i=$((i + 1))
    read -r -a args <<<"$v"
    last=${args[-1]}
    unset 'args[-1]'
    "$convert" "$src" "${args[@]}" "$last$corpus/seed-$i" 2>/dev/null || true
  done
  cp fuzz/regressions/kit-* "$corpus"/ 2>/dev/null || true
elif [ "$target" = flic_fuzz ]; then
  fixtures=${VEXIL_FIXTURES:-../shared/fixtures}/flic
  cp "$fixtures"/*.fl? "$fixtures"/malformed/* "$corpus"/ 2>/dev/null || true
  # Every crasher found so far stays in the corpus as a regression.
  cp fuzz/regressions/flic-* "$corpus"/ 2>/dev/null || true
else
  # Short sound files: 8-bit mono and 16-bit stereo.
  /usr/bin/python3 - "$seeds" <<'PY'
import math, struct, sys, wave
for name, channels, width, rate in (("mono8", 1, 1, 8000), ("stereo16", 2, 2, 11025)):
    with wave.open(f"{sys.argv[1]}/{name}.wav", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        frames = bytearray()
        for i in range(rate // 2):
            v = math.sin(i * 0.07) * 0.6
            for c in range(channels):
                frames += bytes([int(128 + 100 * v)]) if width == 1 else struct.pack("<h", int(20000 * v))
        w.writeframes(bytes(frames))
PY
  i=0
  for kind in noise animation still; do
    for size in "8 8 3" "32 24 12" "64 16 30"; do
      for opts in "--vxl4" "--vxl2" "--vxl4 --ring" "--vxl2 --ring --double" "--vxl4 --interlace" \
                  "--vxl4 --sound $seeds/mono8.wav" "--vxl2 --ring --sound $seeds/stereo16.wav --sound-coding delta" \
                  "--vxl4 --sound $seeds/stereo16.wav --sound $seeds/mono8.wav --sound-coding delta --sound-lead 200"; do
        i=$((i + 1))
        "$vexil" synth $kind $size "$seeds/$i.rawb" --seed $i >/dev/null
        "$vexil" encode "$seeds/$i.rawb" "$corpus/seed-$i.vxl" $opts >/dev/null 2>&1 || true
      done
    done
  done
  # Every finding so far stays in the corpus as a regression.
  find fuzz/regressions -type f ! -name 'flic-*' ! -name 'kit-*' -exec cp {} "$corpus"/ \; 2>/dev/null || true
fi
exec build/fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -artifact_prefix=build/fuzz/ -print_final_stats=1
