#!/usr/bin/env bash
# DirectShow input next to Video for Windows in one run under Wine: frames per second and sound MB/s
# reading a 640x480 RGB24 AVI with 44.1 kHz 16-bit stereo sound (300 frames, 10 s), made by GStreamer's
# avimux. Runs the win64 build under 64-bit Wine where this machine runs no 32-bit programs.
# Usage: VEXIL_DISPLAY=:NN VEXIL_T=/tmp/DIR bench/dshow_bench.sh [REPEAT, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
wine_env_vars
build=build/$VEXIL_WINE_ARCH
scripts/build.sh "$VEXIL_WINE_ARCH" >/dev/null
work=$(mktemp -d)
trap 'wine_env_stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash tests/wine/make_dshow_files.sh "$work" bench >/dev/null
wine_env_start >/dev/null
file=$("$VEXIL_WINE" winepath -w "$work/bench640.avi" 2>/dev/null | tr -d '\r')
"$VEXIL_WINE" "$build/bench/bench_dshow.exe" "$file" "${1:-2}" 2>/dev/null
