#!/usr/bin/env bash
# Builds the fuzzers with clang, seeds a corpus with small movies of our encoder (with and without sound
# tracks) and the findings kept in fuzz/regressions, and runs one fuzzer.
# Usage: fuzz/run.sh [decode_fuzz|stream_fuzz|open_fuzz] [SECONDS]   (default: decode_fuzz for 600 s)
# Findings land in build/fuzz/ as crash-*, leak-*, timeout-* or oom-*: copy each into fuzz/regressions
# (named after the target), where test_runtime replays them.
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
[ -d fuzz/regressions ] && cp fuzz/regressions/* "$corpus"/ 2>/dev/null || true
exec build/fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -artifact_prefix=build/fuzz/ -print_final_stats=1
