#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake make g++ clang llvm googletest libgtest-dev libgmock-dev ninja-build \
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 \
  xvfb x11-utils x11-apps xdotool imagemagick \
  pulseaudio pulseaudio-utils sox valgrind ca-certificates \
  libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libsdl2-dev libx11-dev \
  python3-pil python3-numpy libimage-exiftool-perl libtiff-tools opus-tools lame flac espeak-ng \
  sound-theme-freedesktop \
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 >/dev/null
echo "dependencies installed"
