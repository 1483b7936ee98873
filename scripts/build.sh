#!/usr/bin/env bash
# Builds the native core with its tests and tools (build/native), the same under ASan/UBSan
# (build/asan), the Windows player, library and tests for 32-bit x86 (build/win32), and the same for
# x86-64 (build/win64), which runs the Windows tests on machines whose kernel cannot run 32-bit code.
# Usage: scripts/build.sh [native|asan|win32|win64]...   (default: native asan win32)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# A compiler cache, where one is installed, makes rebuilds in several checkouts cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
configure() {  # dir, extra cmake args...
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
targets=${*:-native asan win32}
for t in $targets; do
  case $t in
    native) configure build/native ;;
    asan)   configure build/asan -DVEXIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug ;;
    win32)  configure build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release ;;
    win64)  configure build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release ;;
    *) echo "unknown build: $t" >&2; exit 2 ;;
  esac
  echo "== building $t"
  cmake --build "build/$t" -j "$jobs"
done
