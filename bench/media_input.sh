#!/usr/bin/env bash
# Graphics input speed next to ImageMagick, in one run: frames per second delivering a 640x480 PNG
# sequence as 32-bit frames (ours, and `convert FRAME rgb:-` per frame), a 640x480 24-bit AVI (ours
# natively through our own AVI reader, and under Wine with the Windows build; GStreamer decoding the same
# file to raw RGBx beside it), and the time to open a sequence of 1000 files.
# Usage: bench/media_input.sh [FRAMES]   (default 60; needs scripts/build.sh native, and win64 or win32
# for the AVI figure)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-60}
convert=/usr/bin/convert
work=$(mktemp -d /tmp/media-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
bench=build/native/bench/bench_media

# Inputs: a PNG sequence (a picture rolled along, so every frame differs), 1000 small files, an AVI.
"$convert" rose: -resize 640x480\! "$work/base.png"
for i in $(seq 1 "$frames"); do
  "$convert" "$work/base.png" -roll +$((i * 7))+$((i * 3)) "$work/seq$(printf %04d "$i").png"
done
"$convert" rose: -resize 16x16\! "$work/tiny.png"
mkdir -p "$work/many"
for i in $(seq 1 1000); do cp "$work/tiny.png" "$work/many/f$(printf %04d "$i").png"; done
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=smpte ! \
  video/x-raw,format=BGR,width=640,height=480,framerate=30/1 ! avimux ! filesink location="$work/clip.avi"

echo "== 640x480 PNG sequence of $frames frames as 32-bit frames"
"$bench" fps "$work/seq????.png*1-$frames"
start=$(date +%s.%N)
for f in "$work"/seq*.png; do "$convert" "$f" rgb:- >/dev/null; done
end=$(date +%s.%N)
echo "ImageMagick (convert FRAME rgb:- per frame): $(echo "$frames / ($end - $start)" | bc -l | xargs printf %.1f) frames per second"

echo "== opening a sequence of 1000 files"
"$bench" open "$work/many/f????.png*1-1000"

echo "== 640x480 24-bit AVI of $frames frames as 32-bit frames"
echo -n "native (our AVI reader): "
"$bench" fps "$work/clip.avi"
winbench=
for b in win32 win64; do
  [ -f "build/$b/bench/bench_media.exe" ] && winbench=build/$b/bench/bench_media.exe
done
if [ -n "$winbench" ]; then
  source scripts/wine-env.sh
  wine_env_vars
  wine_env_start >/dev/null 2>&1
  "$VEXIL_WINE" "$winbench" fps "Z:${work//\//\\}\\clip.avi" 2>/dev/null | tr -d '\r'
  wine_env_stop
else
  echo "(no Windows build of bench_media: scripts/build.sh win64)"
fi
start=$(date +%s.%N)
gst-launch-1.0 -q filesrc location="$work/clip.avi" ! avidemux ! videoconvert ! video/x-raw,format=BGRx ! fakesink
end=$(date +%s.%N)
echo "GStreamer (avidemux, videoconvert to BGRx): $(echo "$frames / ($end - $start)" | bc -l | xargs printf %.1f) frames per second (including its start-up)"
