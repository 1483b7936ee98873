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

# Onsets in a recording: the first sample above a tenth of full scale (the beep), and the first one
# half a second or more after it (the tone). Prints "beep_seconds tone_seconds tone_end_seconds".
onsets() {
  sox "$1" -t dat -c 1 - 2>/dev/null | awk '
    /^;/ { next }
    { t = $1 + 0; v = $2 < 0 ? -$2 : $2
      if (v > 0.1) {
        if (beep == "") beep = t
        else if (tone == "" && t > beep + 0.5) tone = t
        if (tone != "") last = t
      } }
    END { printf "%s %s %s\n", beep == "" ? -1 : beep, tone == "" ? -1 : tone, last == "" ? -1 : last }'
}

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
  read -r beep tone tone_end < <(onsets "$wav")
  if [ "$beep" = -1 ] || [ "$tone" = -1 ]; then
    fail "$name: the recording holds no beep or no tone"
    continue
  fi
  sound_ms=$(awk -v a="$beep" -v b="$tone" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  length=$(awk -v a="$tone" -v b="$tone_end" 'BEGIN { printf "%.3f", b - a }')
  freq=$(frequency "$wav" "$tone")
  offset=$(awk -v p="$picture_ms" -v s="$sound_ms" 'BEGIN { printf "%.1f", p - s }')
  echo "$name: beep to tone ${sound_ms} ms in the sound, frames 0 to 30 ${picture_ms} ms on the screen" \
       "(picture minus sound ${offset} ms); tone of ${length} s at about ${freq} Hz"
  in_range "$offset" -50 50 || fail "$name: the picture is ${offset} ms off the sound (more than one frame)"
  in_range "$sound_ms" 1450 1550 || fail "$name: the tone starts ${sound_ms} ms after the beep, not 1500"
  in_range "$length" 1.40 1.55 || fail "$name: the tone lasts $length s, not 1.5 s"
  in_range "${freq:-0}" 970 1030 || fail "$name: the tone is at ${freq:-?} Hz, not 1000 Hz"
done

for c in "T1:/T1 /Z:1000" "T2:/T2 /O:2000" "T0:/T0:0"; do
  IFS=: read -r name sw hertz <<<"$c"
  play "$name" tracks.vxl 39 "$sw" || continue
  in_range "$picture_ms" 1900 2050 || fail "$name: frames 0 to 39 took ${picture_ms} ms, not 1950"
  read -r start _ _ < <(onsets "$wav")
  if [ "$hertz" = 0 ]; then
    [ "$start" = -1 ] || fail "$name: sound was heard from ${start} s on, though no track was asked for"
    continue
  fi
  if [ "$start" = -1 ]; then
    fail "$name: nothing was heard"
    continue
  fi
  freq=$(frequency "$wav" "$start")
  echo "$name: a tone at about ${freq} Hz"
  in_range "${freq:-0}" "$((hertz * 97 / 100))" "$((hertz * 103 / 100))" || fail "$name: the tone is at ${freq:-?} Hz, not $hertz Hz"
  case $sw in
    */O*) echo "$out" | grep -q "in a 160 x 1 window" || fail "$name: sound only does not play in a 160 x 1 window" ;;
  esac
done
exit $failed
