#!/usr/bin/env bash
# Sound through VexilPly, recorded from the PulseAudio null sink.
# 1. A movie whose sound is a beep on frame 0 and a 1 kHz tone from frame 30 (20 frames per second),
#    once through waveOut and once through DirectSound (/Z): the tone's frequency and length, and the
#    time between the beep and the tone in the recording must match the time between frames 0 and 30
#    on the screen within one frame period (the picture keeps in step with the sound).
# 2. A movie with a 1 kHz tone on track 0 and a 2 kHz tone on track 1: /T1 plays only the first (with
#    /Z), /T2 only the second (with /O, sound only, in a 160 x 1 window), /T0 none, yet the frames keep
#    their pace in all three.
# Usage: sync_record.sh SYNC_WATCH_EXE PLAYER_EXE [WINE]   (inside scripts/wine-env.sh's environment)
# With KEEP_RECORDINGS=DIR, the movies and the recordings are copied to DIR at the end.
set -uo pipefail
watch=$1
player=$2
wine=${3:-${VEXIL_WINE:-wine}}
source "$(dirname "$0")/record_common.sh"

winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
wdir=$(winpath "$dir")
if ! "$wine" "$watch" make "$wdir"; then
  echo "FAIL: cannot make the movie"
  exit 1
fi

# play NAME MOVIE FRAME SWITCHES: plays MOVIE while recording into $dir/rec-NAME.wav; sets $out to
# what sync_watch printed and $picture_ms to the time between frame 0 and FRAME. Fails NAME otherwise.
play() {
  local name=$1 movie=$2 frame=$3 sw=$4 rc
  wav=$dir/rec-$name.wav
  record "$wav" "$wine" "$watch" play "$(winpath "$player")" "$wdir" "$movie" "$frame" "$sw"
  rc=$?
  echo "$name ($sw): $out"
  picture_ms=$(echo "$out" | awk '/shown/ { print $6 }')
  [ "$rc" -eq 0 ] || fail "$name: sync_watch exited with $rc"
  return "$rc"
}

for sw in "" "/Z"; do
  name=sync${sw:+-Z}
  play "$name" sync.vxl 30 "$sw" || continue
  check_sync "$name" "$wav" "$picture_ms"
done

for c in "T1:/T1 /Z:1000" "T2:/T2 /O:2000" "T0:/T0:0"; do
  IFS=: read -r name sw hertz <<<"$c"
  play "$name" tracks.vxl 39 "$sw" || continue
  check_tracks "$name" "$wav" "$picture_ms" "$hertz"
  case $sw in
    */O*) echo "$out" | grep -q "in a 160 x 1 window" || fail "$name: sound only does not play in a 160 x 1 window" ;;
  esac
done
exit $failed
