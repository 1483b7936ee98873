#!/usr/bin/env bash
# The main job: set up, build, convert real media into a movie with vexil convert and play it in
# VexilPly.
# Usage: scripts/demo.sh [FILE...]
# Without files it converts a real flic (../shared/fixtures/flic/a.fli) and a real WAV
# (../shared/fixtures/wav/synthesis_sine_8_44800_1ch.wav, repeated through a sound list to last as long)
# into demo-out/demo.vxl. Movies (.vxl) given play as they are; any other files are converted into one
# movie first (pictures, sequences, flics, raw frame files in order, and each .wav file as a sound
# track). With DISPLAY set, VexilPly plays on that display; without, it runs on a private Xvfb and a
# screenshot and the summary are saved in demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null \
  && command -v Xvfb >/dev/null && command -v exiftool >/dev/null \
  && command -v gst-launch-1.0 >/dev/null && command -v sox >/dev/null || scripts/install-deps.sh

out=$PWD/demo-out
mkdir -p "$out"
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
source scripts/wine-env.sh
user_display=${DISPLAY:-}
wine_env_vars
[ $headless = 1 ] || export DISPLAY=$user_display
scripts/build.sh native win32 $([ "$VEXIL_WINE_ARCH" = win64 ] && echo win64)
vexil=build/native/tools/vexil
player=build/$VEXIL_WINE_ARCH/player/win32/VexilPly.exe

fixtures=${VEXIL_FIXTURES:-../shared/fixtures}
movies=()
pictures=()
sounds=()
for f in "$@"; do
  case ${f,,} in
    *.vxl) movies+=("$f") ;;
    *.wav) sounds+=(--sound "$f") ;;
    *) pictures+=("$f") ;;
  esac
done
if [ $# -eq 0 ]; then
  pictures=("$fixtures/flic/a.fli")
  # The fixture's tone lasts one second; a sound list plays it 28 times, under the flic's 27 seconds.
  printf '%s /L28\n' "$fixtures/wav/synthesis_sine_8_44800_1ch.wav" >"$out/demo-sound.lst"
  sounds=(--sound "$out/demo-sound.lst")
fi
if [ ${#pictures[@]} -gt 0 ]; then
  echo "== converting ${pictures[*]} ${sounds[*]} into demo-out/demo.vxl"
  "$vexil" convert "${pictures[@]}" "${sounds[@]}" --sound-coding delta -o "$out/demo.vxl"
  movies+=("$out/demo.vxl")
elif [ ${#sounds[@]} -gt 0 ]; then
  echo "demo.sh: sound files need a picture input to go with them" >&2
  exit 2
fi

echo "== what the movies hold" | tee "$out/summary.txt"
for m in "${movies[@]}"; do "$vexil" info "$m" | tee -a "$out/summary.txt"; done

echo "== playing in VexilPly ($VEXIL_WINE_ARCH)"
if [ $headless = 1 ]; then
  wine_env_start
  trap wine_env_stop EXIT
fi
# The player takes Windows names: a forward slash would read as a switch.
win_movies=()
for m in "${movies[@]}"; do
  abs=$(readlink -f "$m")
  win_movies+=("Z:${abs//\//\\}")
done
"$VEXIL_WINE" "$player" /S "${win_movies[@]}" &
pid=$!
if [ $headless = 1 ]; then
  sleep 4
  import -display "$DISPLAY" -window root "$out/screen.png" && echo "screenshot: $out/screen.png"
  # The summary box comes after the movie and the built-in clip; save its text and answer it.
  echo "== the player's summary" >>"$out/summary.txt"
  "$VEXIL_WINE" build/$VEXIL_WINE_ARCH/tools/winbox.exe 60 >>"$out/summary.txt" 2>/dev/null || true
fi
wait $pid || true
echo "summary: $out/summary.txt"
