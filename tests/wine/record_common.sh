# Shared parts of the recording tests (sourced): a scratch folder, recording the PulseAudio null sink's
# monitor around a command, failures, range checks and the rough frequency of a recording.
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
