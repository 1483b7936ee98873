#!/usr/bin/env bash
# Builds the fuzzers with clang, seeds a corpus and runs one fuzzer.
# Usage: fuzz/run.sh [TARGET] [SECONDS]   (default: decode_fuzz for 600 s)
# Targets and their seeds:
#   decode_fuzz, stream_fuzz, open_fuzz
#                            small movies of our encoder, with and without sound tracks
#   flic_fuzz                the flic fixtures
#   kit_FORMAT_fuzz          small pictures made by ImageMagick (FORMAT: bmp pcx tga gif jpeg png tiff)
#   rawb_fuzz                raw frame files of `vexil synth`
#   rla_fuzz                 small RLA images (fuzz/seed_rla.py)
#   list_fuzz                list files naming raw frame files and sequences
#   resource_fuzz            string blocks naming offsets
#   dib_fuzz                 packed bitmaps of every depth (fuzz/seed_dib.py)
#   avi_fuzz                 AVI files of GStreamer's avimux and of our writer
#   transform_encode_fuzz    four header bytes (rate, channels and variant, level, piece seed), then
#                            16-bit PCM made by sox
# Every crasher found so far stays in fuzz/regressions, named after its target's family (flic-*, kit-*,
# media-*, transform-*; the movie targets take the rest, replayed by test_runtime too), and is replayed as
# part of the corpus. Findings land in build/fuzz/ as crash-*, leak-*, timeout-* or oom-*.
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
python=/usr/bin/python3
i=0
case $target in
  flic_fuzz)
    fixtures=${VEXIL_FIXTURES:-../shared/fixtures}/flic
    cp "$fixtures"/*.fl? "$fixtures"/malformed/* "$corpus"/ 2>/dev/null || true
    family=flic ;;
  kit_*_fuzz)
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
    for v in "${variants[@]}"; do
      i=$((i + 1))
      read -r -a args <<<"$v"
      last=${args[-1]}
      unset 'args[-1]'
      "$convert" "$src" "${args[@]}" "$last$corpus/seed-$i" 2>/dev/null || true
    done
    family=kit ;;
  rawb_fuzz)
    for kind in noise animation still; do
      i=$((i + 1))
      "$vexil" synth $kind 8 8 3 "$corpus/seed-$i.raw" --seed $i >/dev/null
    done
    family=media ;;
  rla_fuzz)
    "$python" fuzz/seed_rla.py "$corpus"
    family=media ;;
  list_fuzz)
    printf 'a.raw\n# comment\nb.raw /S2 /E3 /L2\n\n' >"$corpus/seed-1"
    printf 's???.raw*1-3\na.raw\n' >"$corpus/seed-2"
    printf 's?.raw /S3 /E1\n' >"$corpus/seed-3"
    family=media ;;
  resource_fuzz)
    "$python" - "$corpus" <<'PY'
import struct, sys
def block(texts):
    out = b""
    for i in range(16):
        t = texts[i] if i < len(texts) else ""
        out += struct.pack("<H", len(t)) + t.encode("utf-16-le")
    return out
for n, texts in enumerate([["", ":123456"], ["~" * 40, "a:9"], [":1 :2"]]):
    open(f"{sys.argv[1]}/seed-{n}", "wb").write(block(texts))
PY
    family=media ;;
  dib_fuzz)
    "$python" fuzz/seed_dib.py "$corpus"
    family=media ;;
  avi_fuzz)
    # GStreamer's files (RGB24 and RGB32 with PCM, no sound) and our writer's 8-bit file of a flic.
    tests/wine/make_dshow_files.sh "$seeds/avi" >/dev/null 2>&1 || true
    cp "$seeds"/avi/*.avi "$corpus"/ 2>/dev/null || true
    "$vexil" convert "${VEXIL_FIXTURES:-../shared/fixtures}/flic/a.fli" -o "$corpus/flic.avi" >/dev/null 2>&1 || true
    family=media ;;
  transform_encode_fuzz)
    for head in '\x03\x01\x04\x00' '\x05\x03\x32\x07' '\x00\x00\x00\x11' '\x06\x02\x63\x05'; do
      for sound in "sine 440" "pinknoise" "pluck 220 pluck 330" "whitenoise vol 1"; do
        i=$((i + 1))
        { printf "$head"; sox -q -n -r 22050 -b 16 -c 2 -e signed-integer -t raw - synth 0.3 $sound; } > "$corpus/seed-$i"
      done
    done
    family=transform ;;
  *)
    # Short sound files: 8-bit mono and 16-bit stereo.
    "$python" - "$seeds" <<'PY'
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
    family= ;;
esac
if [ -n "$family" ]; then
  cp fuzz/regressions/"$family"-* "$corpus"/ 2>/dev/null || true
else
  find fuzz/regressions -type f ! -name 'flic-*' ! -name 'kit-*' ! -name 'media-*' ! -name 'transform-*' -exec cp {} "$corpus"/ \; 2>/dev/null || true
fi
work=.
if [ "$target" = list_fuzz ]; then
  # Its members lie in the folder it runs in.
  work=build/fuzz/work-list_fuzz
  mkdir -p "$work"
fi
root=$PWD
cd "$work"
max_len=65536
[ "$target" = transform_encode_fuzz ] && max_len=200000
exec "$root/build/fuzz/fuzz/$target" "$root/$corpus" -max_total_time="$seconds" -max_len=$max_len -timeout=30 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -artifact_prefix="$root/build/fuzz/" -print_final_stats=1
