#!/usr/bin/env bash
# Sound through vexil play, recorded from the PulseAudio null sink and checked as VexilPly's is
# (tests/wine/record_common.sh):
# 1. sync.vxl: the 1 kHz tone has the right pitch and length, and the time between the beep and the tone
#    in the recording matches the time between frames 0 and 30 on the screen within one frame period.
# 2. tracks.vxl: --tracks 0 plays only the 1 kHz tone, --tracks 1 --sound-only only the 2 kHz one (in a
#    160 x 1 window), --mute nothing, and the frames keep their pace in all three.
# Usage: play_sync_record.sh PLAY_WATCH VEXIL   (inside the test environment: scripts/wine-env.sh,
# display_env_start). Exit 77 (skipped) without an X display or a sound server.
set -uo pipefail
watch=$1
vexil=$2
source "$(dirname "$0")/../wine/record_common.sh"
if ! xdpyinfo >/dev/null 2>&1 || ! pactl info >/dev/null 2>&1; then
  echo "no X display or no sound server: start the test environment (scripts/wine-env.sh)"
  exit 77
fi
if ! "$watch" make "$dir"; then
  echo "FAIL: cannot make the movies"
  exit 1
fi

# play NAME MOVIE FRAME ARGS...: plays MOVIE while recording into $dir/rec-NAME.wav; sets $out to what
# play_watch printed and $picture_ms to the time between frame 0 and FRAME. A start the watcher did not
# see from its first frame is tried once more.
play() {
  local name=$1 movie=$2 frame=$3 rc try
  shift 3
  wav=$dir/rec-$name.wav
  for try in 1 2; do
    record "$wav" "$watch" play "$vexil" "$dir" "$movie" "$frame" "$@"
    rc=$?
    [ "$rc" -eq 3 ] && [ "$try" -eq 1 ] && echo "$name: $out; once more" && continue
    break
  done
  echo "$name ($*): $out"
  picture_ms=$(echo "$out" | awk '/shown/ { print $6 }')
  [ "$rc" -eq 0 ] || fail "$name: play_watch exited with $rc"
  return "$rc"
}

play sync sync.vxl 30 && check_sync sync "$wav" "$picture_ms"

for c in "T1:1000:--tracks 0" "T2:2000:--tracks 1 --sound-only" "T0:0:--mute"; do
  IFS=: read -r name hertz args <<<"$c"
  # shellcheck disable=SC2086
  play "$name" tracks.vxl 39 $args || continue
  check_tracks "$name" "$wav" "$picture_ms" "$hertz"
  case $args in
    *--sound-only*) echo "$out" | grep -q "in a 160 x 1 window" || fail "$name: sound only does not play in a 160 x 1 window" ;;
  esac
done
exit $failed
