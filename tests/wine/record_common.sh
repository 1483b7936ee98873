# Shared parts of the recording tests (sourced): a scratch folder, recording the PulseAudio null sink's
# monitor around a command, failures, range checks, the rough frequency and the onsets of a recording,
# and the checks of the picture-and-sound movies (tests/support/sync_movies.h) that both players pass.
# Needs scripts/wine-env.sh's environment; a script sourcing this ends with exit 77 (skipped) without it.
# KEEP_RECORDINGS=DIR copies the scratch folder (inputs and recordings) to DIR at the end.
if [ -z "${PULSE_SERVER:-}" ]; then
  echo "PULSE_SERVER is not set: start the test environment (scripts/wine-env.sh)"
  exit 77
fi
dir=$(mktemp -d)
rec=
failed=0
record_cleanup() {
  [ -n "$rec" ] && kill "$rec" 2>/dev/null
  [ -n "${KEEP_RECORDINGS:-}" ] && cp -r "$dir" "$KEEP_RECORDINGS"
  rm -rf "$dir"
}
trap record_cleanup EXIT

fail() { echo "FAIL: $*"; failed=1; }

# Whole-number comparison of decimals: in_range value low high.
in_range() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# record WAV COMMAND...: runs COMMAND while the null sink is recorded into WAV; sets $out to what the
# command printed and returns its exit code.
record() {
  local wav=$1 rc
  shift
  parec -d nullsink.monitor --file-format=wav "$wav" &
  rec=$!
  sleep 0.5
  out=$("$@" 2>&1)
  rc=$?
  sleep 0.3
  kill -INT "$rec" 2>/dev/null
  wait "$rec" 2>/dev/null
  rec=
  return "$rc"
}

# Rough frequency (zero crossings) of a recording's first channel, over its whole length or over a
# second from START seconds: frequency WAV [START].
frequency() {
  local piece=$1
  if [ $# -gt 1 ]; then
    piece=$dir/piece.wav
    sox "$1" "$piece" trim "$2" 1
  fi
  sox "$piece" -n remix 1 stat 2>&1 | awk -F: '/Rough   frequency/ { gsub(/ /, "", $2); print $2 }'
}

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

# check_sync NAME WAV PICTURE_MS: WAV recorded sync.vxl, whose frames 0 and 30 were shown PICTURE_MS
# apart. The tone must be 1 kHz and 1.5 s long, start 1.5 s after the beep, and the picture must keep
# in step with the sound within one frame period (50 ms).
check_sync() {
  local name=$1 wav=$2 picture_ms=$3 beep tone tone_end sound_ms length freq offset
  read -r beep tone tone_end < <(onsets "$wav")
  if [ "$beep" = -1 ] || [ "$tone" = -1 ]; then
    fail "$name: the recording holds no beep or no tone"
    return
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
}

# check_tracks NAME WAV PICTURE_MS HERTZ: WAV recorded tracks.vxl with one track (HERTZ 1000 or 2000) or
# none (HERTZ 0), whose frames 0 and 39 were shown PICTURE_MS apart: the frames keep their pace and
# only the asked-for tone is heard.
check_tracks() {
  local name=$1 wav=$2 picture_ms=$3 hertz=$4 start freq
  in_range "$picture_ms" 1900 2050 || fail "$name: frames 0 to 39 took ${picture_ms} ms, not 1950"
  read -r start _ _ < <(onsets "$wav")
  if [ "$hertz" = 0 ]; then
    [ "$start" = -1 ] || fail "$name: sound was heard from ${start} s on, though no track was asked for"
    return
  fi
  if [ "$start" = -1 ]; then
    fail "$name: nothing was heard"
    return
  fi
  freq=$(frequency "$wav" "$start")
  echo "$name: a tone at about ${freq} Hz"
  in_range "${freq:-0}" "$((hertz * 97 / 100))" "$((hertz * 103 / 100))" || fail "$name: the tone is at ${freq:-?} Hz, not $hertz Hz"
}
