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

# retried CASE...: runs the case (a function) up to three times until it passes. Sound and picture are
# timed in real time, and a machine shared with heavy work can break up the sound or stall the player
# for longer than a frame now and then; a fault of the player shows in every attempt.
retried() {
  local before=$failed try
  for try in 1 2 3; do
    failed=0
    "$@"
    if [ "$failed" -eq 0 ] || [ "$try" -eq 3 ]; then
      failed=$((before | failed))
      return
    fi
    echo "($1 $2: attempt $try failed; once more)"
  done
}

sync_case() {
  play sync sync.vxl 30 && check_sync sync "$wav" "$picture_ms"
}

tracks_case() {
  local name=$1 hertz=$2
  shift 2
  play "$name" tracks.vxl 39 "$@" || return
  check_tracks "$name" "$wav" "$picture_ms" "$hertz"
  case "$*" in
    *--sound-only*) echo "$out" | grep -q "in a 160 x 1 window" || fail "$name: sound only does not play in a 160 x 1 window" ;;
  esac
}

retried sync_case
retried tracks_case T1 1000 --tracks 0
retried tracks_case T2 2000 --tracks 1 --sound-only
retried tracks_case T0 0 --mute
exit $failed
