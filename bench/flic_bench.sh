#!/usr/bin/env bash
# Flic figures next to Pillow's in one run: reader frames per second and callgrind instructions per
# frame on a.fli, 2422.flc and a 640x480 file of our writer; writer frames per second at 320x200 (a.fli's
# frames) and 640x480; a.fli and 2422.flc rewritten by our writer from their decoded frames, sizes next
# to the originals. Pillow reads 2422.flc through a copy without its prefix and postage stamps.
# Usage: bench/flic_bench.sh [SECONDS per speed figure, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh native >/dev/null
bench=build/native/bench/bench_flic
peer=bench/flic_pillow_bench.py
fixtures=${VEXIL_FIXTURES:-../shared/fixtures}/flic
seconds=${1:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pillow=yes
/usr/bin/python3 -c 'import PIL.FliImagePlugin' 2>/dev/null || pillow=
callgrind=yes
command -v valgrind >/dev/null || callgrind=

# Collected instructions of a callgrind run (the "totals" line of its output file).
instructions() {  # out-file, command...
  local out=$1; shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  awk '/^totals:/ {print $2}' "$out"
}

read -r size640 write640 < <("$bench" make640 "$work/640.flc")

printf '%-28s %7s %12s %12s %16s %16s\n' file frames "ours f/s" "Pillow f/s" "ours instr/f" "Pillow instr/f"
for spec in "$fixtures/a.fli:" "$fixtures/2422.flc:--strip" "$work/640.flc:"; do
  file=${spec%%:*}
  strip=${spec#*:}
  frames=$(od -An -tu2 -j6 -N2 "$file" | tr -d ' ')
  ours=$("$bench" read "$file" "$seconds")
  theirs=- ours_i=- theirs_i=-
  [ -n "$pillow" ] && theirs=$(/usr/bin/python3 "$peer" "$file" $strip --fps "$seconds")
  if [ -n "$callgrind" ]; then
    total=$(instructions "$work/cg.ours" --toggle-collect=bench_flic_decode_frames "$bench" --callgrind "$file")
    ours_i=$((total / frames))
    if [ -n "$pillow" ]; then
      with=$(instructions "$work/cg.with" /usr/bin/python3 "$peer" "$file" $strip --frames "$frames")
      without=$(instructions "$work/cg.without" /usr/bin/python3 "$peer" "$file" $strip --frames 0)
      theirs_i=$(((with - without) / frames))
    fi
  fi
  name=$(basename "$file")
  [ "$file" = "$work/640.flc" ] && name="640x480 of our writer"
  printf '%-28s %7s %12s %12s %16s %16s\n' "$name" "$frames" "$ours" "$theirs" "$ours_i" "$theirs_i"
done

echo
printf '%-28s %12s %12s %16s\n' "rewritten by our writer" "original" "ours" "writer f/s"
for f in a.fli 2422.flc; do
  read -r original rewritten fps < <("$bench" rewrite "$fixtures/$f" "$work/re.flc")
  printf '%-28s %12s %12s %16s\n' "$f" "$original" "$rewritten" "$fps"
done
printf '%-28s %12s %12s %16s\n' "640x480, 100 frames" - "$size640" "$write640"
