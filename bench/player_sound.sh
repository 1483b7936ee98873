#!/usr/bin/env bash
# The share of VexilPly's playback time spent placing sound ("decompressing audio" in the summary) for a
# 640x480, 15 frames per second animation of 10 seconds with 44.1 kHz 16-bit stereo sound, stored raw
# or differential, played through waveOut and DirectSound (/Z) on the Wine test environment.
# Usage: bench/player_sound.sh [raw|delta]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/player_env.sh

"$vexil" synth animation 640 480 150 "$work/a.rawb" --fps 15 >/dev/null
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth 10 sine 220-880 sine 330-660 tremolo 3 40 vol 0.6
for coding in ${*:-raw delta}; do
  "$vexil" encode "$work/a.rawb" "$work/$coding.vxl" --sound "$work/music.wav" --sound-coding "$coding" >/dev/null
  for sw in "" "/Z"; do
    "$VEXIL_WINE" "$player" "Z:${work//\//\\}\\$coding.vxl" /S $sw &
    pid=$!
    summary=$("$VEXIL_WINE" build/$VEXIL_WINE_ARCH/tools/winbox.exe 60 | tr -d '\r')
    wait $pid || true
    echo "== $coding sound, ${sw:-waveOut}"
    echo "$summary" | grep -E "Frame rate|Skipped|Sound skips|decompressing|blitting"
  done
done
