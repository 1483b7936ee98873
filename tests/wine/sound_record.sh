#!/usr/bin/env bash
# Records the PulseAudio null sink while tone_player plays a 1 kHz tone for one second through the
# waveOut and then the DirectSound driver, and checks each recording's frequency and duration with sox;
# then checks that both drivers refuse the track when there is no sound server.
# Usage: sound_record.sh TONE_PLAYER_EXE [WINE]   (run inside scripts/wine-env.sh's environment)
set -uo pipefail
exe=$1
wine=${2:-${VEXIL_WINE:-wine}}
source "$(dirname "$0")/record_common.sh"

for drv in waveout dsound; do
  wav=$dir/$drv.wav
  record "$wav" "$wine" "$exe" "$drv" 1000 1000
  rc=$?
  echo "$out"
  if [ "$rc" -ne 0 ]; then
    fail "$drv: tone_player exited with $rc"
    continue
  fi
  # Cut the silence before and after the tone (the null sink records exact zeros).
  trimmed=$dir/$drv-tone.wav
  sox "$wav" "$trimmed" silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse
  duration=$(soxi -D "$trimmed")
  freq=$(frequency "$trimmed")
  echo "$drv: tone of ${duration} s at about ${freq} Hz"
  in_range "$duration" 0.95 1.10 || fail "$drv: the tone lasts $duration s, not 1 s"
  in_range "${freq:-0}" 970 1030 || fail "$drv: the tone is at ${freq:-?} Hz, not 1000 Hz"
done

# Without a sound server both drivers refuse the track (exit code 2).
for drv in waveout dsound; do
  PULSE_SERVER=unix:$dir/no-server "$wine" "$exe" "$drv" 200 1000 >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq 2 ] || fail "$drv without a sound server: exit code $rc, not 2 (refused)"
done
exit $failed
