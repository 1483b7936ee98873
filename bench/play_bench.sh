#!/usr/bin/env bash
# vexil play next to VexilPly on the same movies without frame timing: 640x480, 300 frames, a sprite
# animation (small changes) and noise (every pixel changes), shown at 1x on Xvfb (depth 24). For each
# player and movie, three runs of its summary's figures: frames per second, and the shares of the
# playing time spent decoding the video, blitting (for vexil play also split into our blitter and
# presenting the window's changed rectangles) and reading.
# vexil play: `vexil play MOVIE --fast --summary`; VexilPly under Wine: `VexilPly MOVIE /F /S`.
# Usage: bench/play_bench.sh   (VEXIL_DISPLAY picks the X display, default :76)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/player_env.sh

for kind in animation noise; do
  "$vexil" synth "$kind" 640 480 300 "$work/$kind.rawb" --fps 25 >/dev/null
  "$vexil" encode "$work/$kind.rawb" "$work/$kind.vxl" >/dev/null
done

figures() {
  grep -E "Frame rate obtained|Total frames|decompressing video|spent blitting|Of the blitting|spent reading|Display blitter" |
    sed 's/^ *//'
}

for kind in animation noise; do
  for run in 1 2 3; do
    echo "== $kind: vexil play, run $run"
    "$vexil" play "$work/$kind.vxl" --fast --summary --position 0,0 | figures
  done
  for run in 1 2 3; do
    echo "== $kind: VexilPly /F /S ($VEXIL_WINE_ARCH Wine), run $run"
    "$VEXIL_WINE" "$player" "Z:${work//\//\\}\\$kind.vxl" /F /S /X0 /Y0 &
    pid=$!
    # The summary box comes after the movie and the built-in clip; its text is read and answered.
    "$VEXIL_WINE" "build/$VEXIL_WINE_ARCH/tools/winbox.exe" 120 | tr -d '\r' | figures
    wait $pid || true
  done
done
