#!/usr/bin/env bash
# Makes the DirectShow input test files in DIR: AVI files muxed by GStreamer (RGB24 with 16-bit stereo
# PCM, RGB32 with 8-bit mono PCM, RGB24 without sound) from WAV files made by sox, and beside each the
# references of native tools: X.bgra (every frame through avidemux and videoconvert as BGRA, top row
# first) and X.pcm (the WAV's samples as sox gives them raw).
set -euo pipefail
dir=$1
gst=${GST_LAUNCH:-gst-launch-1.0}
mkdir -p "$dir"
cd "$dir"
sox -q -n -r 22050 -c 2 -b 16 -e signed-integer stereo16.wav synth 0.6 sine 440 sine 660
# Each sound lasts as long as its pictures: the parser under Wine ends every stream of a file where its
# video ends (measured: 0.5 s of sound behind 0.48 s of pictures gave 5293 of 5512 bytes).
sox -q -n -r 11025 -c 1 -b 8 -e unsigned-integer mono8.wav synth 0.48 sine 300
make() {  # name, video caps, frames, pattern, wav (or -)
  local name=$1 caps=$2 frames=$3 pattern=$4 wav=$5
  if [ "$wav" = - ]; then
    "$gst" -q videotestsrc num-buffers="$frames" pattern="$pattern" ! "$caps" ! avimux ! filesink location="$name.avi"
  else
    "$gst" -q avimux name=m ! filesink location="$name.avi" \
      videotestsrc num-buffers="$frames" pattern="$pattern" ! "$caps" ! m. \
      filesrc location="$wav" ! wavparse ! m.
    sox -q "$wav" -t raw - >"$name.pcm"
  fi
  "$gst" -q filesrc location="$name.avi" ! avidemux ! videoconvert ! video/x-raw,format=BGRA ! filesink location="$name.bgra"
}
make rgb24 video/x-raw,format=BGR,width=66,height=50,framerate=15/1 9 smpte stereo16.wav
make rgb32 video/x-raw,format=BGRx,width=30,height=20,framerate=25/1 12 ball mono8.wav
make silent video/x-raw,format=BGR,width=17,height=16,framerate=10/1 5 snow -
# The benchmark's file: 640x480 RGB24 at 30 frames per second with 44.1 kHz 16-bit stereo sound.
if [ "${2:-}" = bench ]; then
  sox -q -n -r 44100 -c 2 -b 16 -e signed-integer bench.wav synth 10 pinknoise
  "$gst" -q avimux name=m ! filesink location=bench640.avi \
    videotestsrc num-buffers=300 pattern=smpte ! video/x-raw,format=BGR,width=640,height=480,framerate=30/1 ! m. \
    filesrc location=bench.wav ! wavparse ! m.
fi
