#!/usr/bin/env bash
# Runs every test: the native unit tests, the same under ASan/UBSan, and the Windows tests under Wine on
# Xvfb. Installs what is missing on a fresh Debian 12 machine first.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null \
  && command -v Xvfb >/dev/null && command -v exiftool >/dev/null \
  && command -v gst-launch-1.0 >/dev/null || scripts/install-deps.sh
source scripts/wine-env.sh
wine_env_vars
# The 32-bit build is always made; the tests run on the build this machine's Wine can execute.
builds="native asan win32"
[ "$VEXIL_WINE_ARCH" = win64 ] && builds="$builds win64"
scripts/build.sh $builds

status=0
# The native player's tests (tests/play) need an X display and a sound server: the Xvfb and null sink
# the Windows tests use, started here already; they are skipped where these cannot start.
display_env_start
trap wine_env_stop EXIT
echo "== native tests"
ctest --test-dir build/native -j "$(nproc)" --output-on-failure || status=1
echo "== native tests under ASan/UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$(nproc)" --output-on-failure || status=1

echo "== Windows tests under Wine ($VEXIL_WINE_ARCH)"
[ "$VEXIL_WINE_ARCH" = win64 ] && echo "   (this kernel cannot run 32-bit programs: the x86-64 build of the same sources is tested)"
wine_env_start
ctest --test-dir "build/$VEXIL_WINE_ARCH" -j 2 --output-on-failure || status=1
exit $status
