#!/usr/bin/env bash
# Plays every movie of the damaged-movie corpus (truncated files, changed bytes, hostile headers and
# sound tracks, made at run time from our encoder's movies) in VexilPly under Wine, one line per movie,
# and exits 1 when any of them crashed the player or hung it. With --sample only the fixed sample the
# Wine tests play. Builds the Windows programs first when they are missing.
# Usage: scripts/damaged-movies.sh [--sample]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
wine_env_vars
build=build/$VEXIL_WINE_ARCH
[ -f "$build/tests/wine/damaged_play.exe" ] || scripts/build.sh "$VEXIL_WINE_ARCH"
wine_env_start
trap wine_env_stop EXIT
corpus=$VEXIL_T/damaged
rm -rf "$corpus"
mkdir -p "$corpus"
"$VEXIL_WINE" "$build/tests/wine/damaged_play.exe" "$PWD/$build/player/win32/VexilPly.exe" "$corpus" "$@"
