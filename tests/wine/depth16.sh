#!/usr/bin/env bash
# Runs the screen tests of the Windows test program on the second screen of the test display, whose
# depth is 16 bits per pixel: there the DIB-section screens write straight into the DirectDraw primary
# surface through the pixel-copy blitter (5-6-5 pixels), which a 24-bit display never offers.
# Usage: depth16.sh WINE TEST_EXE GTEST_FILTER   (inside scripts/wine-env.sh's environment)
# Exits 77 (skipped) when the display has no 16-bit second screen.
set -uo pipefail
wine=$1
exe=$2
filter=$3
display=${DISPLAY%.*}.1
depth=$(xwininfo -root -display "$display" 2>/dev/null | awk '/Depth:/ {print $2}')
if [ "$depth" != 16 ]; then
  echo "skipped: no screen of 16 bits per pixel at $display (depth '${depth:-none}')"
  exit 77
fi
DISPLAY=$display exec "$wine" "$exe" --gtest_filter="$filter"
