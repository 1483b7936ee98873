#!/usr/bin/env bash
# Builds the fuzzers with clang, seeds a corpus with small movies of our encoder and runs one fuzzer.
# Usage: fuzz/run.sh [decode_fuzz|open_fuzz|flic_fuzz] [SECONDS]   (default: decode_fuzz for 600 s)
# flic_fuzz is seeded with the flic fixtures and its regressions (fuzz/regressions/flic-*).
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
if [ "$target" = flic_fuzz ]; then
  fixtures=${VEXIL_FIXTURES:-../shared/fixtures}/flic
  cp "$fixtures"/*.fl? "$fixtures"/malformed/* "$corpus"/ 2>/dev/null || true
  # Every crasher found so far stays in the corpus as a regression.
  cp fuzz/regressions/flic-* "$corpus"/ 2>/dev/null || true
else
  i=0
  for kind in noise animation still; do
    for size in "8 8 3" "32 24 12" "64 16 30"; do
      for opts in "--vxl4" "--vxl2" "--vxl4 --ring" "--vxl2 --ring --double" "--vxl4 --interlace"; do
        i=$((i + 1))
        "$vexil" synth $kind $size "$seeds/$i.rawb" --seed $i >/dev/null
        "$vexil" encode "$seeds/$i.rawb" "$corpus/seed-$i.vxl" $opts >/dev/null 2>&1 || true
      done
    done
  done
  # Every crasher found so far stays in the corpus as a regression.
  find fuzz/regressions -type f ! -name 'flic-*' -exec cp {} "$corpus"/ \; 2>/dev/null || true
fi
exec build/fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -artifact_prefix=build/fuzz/ -print_final_stats=1
