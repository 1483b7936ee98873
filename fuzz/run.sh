#!/usr/bin/env bash
# Builds the fuzzers with clang, seeds a corpus with small movies of our encoder and runs one fuzzer.
# Usage: fuzz/run.sh [decode_fuzz|open_fuzz|transform_encode_fuzz] [SECONDS]   (default: decode_fuzz for 600 s)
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
i=0
if [ "$target" = transform_encode_fuzz ]; then
  # Four header bytes (rate, channels and variant, level, piece seed), then 16-bit PCM made by sox.
  for head in '\x03\x01\x04\x00' '\x05\x03\x32\x07' '\x00\x00\x00\x11' '\x06\x02\x63\x05'; do
    for sound in "sine 440" "pinknoise" "pluck 220 pluck 330" "whitenoise vol 1"; do
      i=$((i + 1))
      { printf "$head"; sox -q -n -r 22050 -b 16 -c 2 -e signed-integer -t raw - synth 0.3 $sound; } > "$corpus/seed-$i"
    done
  done
fi
for kind in noise animation still; do
  [ "$target" = transform_encode_fuzz ] && break
  for size in "8 8 3" "32 24 12" "64 16 30"; do
    for opts in "--vxl4" "--vxl2" "--vxl4 --ring" "--vxl2 --ring --double" "--vxl4 --interlace"; do
      i=$((i + 1))
      "$vexil" synth $kind $size "$seeds/$i.rawb" --seed $i >/dev/null
      "$vexil" encode "$seeds/$i.rawb" "$corpus/seed-$i.vxl" $opts >/dev/null 2>&1 || true
    done
  done
done
# Every crasher found so far stays in the corpus as a regression.
[ -d fuzz/regressions ] && cp fuzz/regressions/* "$corpus"/ 2>/dev/null || true
max_len=65536
[ "$target" = transform_encode_fuzz ] && max_len=200000
exec build/fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -max_len=$max_len -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -artifact_prefix=build/fuzz/ -print_final_stats=1
