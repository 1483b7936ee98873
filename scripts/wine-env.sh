#!/usr/bin/env bash
# Starts or stops the test environments: Xvfb (a 24-bit screen and a 16-bit second screen) with a
# PulseAudio null sink (the native player tests), and on top of it a fresh Wine prefix with Wine's server
# and service processes (the Windows tests).
# Usage: source scripts/wine-env.sh; wine_env_start; ...; wine_env_stop
#        source scripts/wine-env.sh; display_env_start; ...; display_env_stop   (no Wine)
# Every variable is set in the calling shell so that tests and Wine see the same display and prefix.
# VEXIL_DISPLAY picks the X display (default :76), VEXIL_T the folder for sockets, logs and the prefix.

# The Wine to test with: 32-bit where this kernel runs 32-bit programs, else 64-bit (the tests then run
# the x86-64 build of the same sources).
wine_env_arch() {
  if /usr/lib/wine/wineserver32 --version >/dev/null 2>&1; then echo win32; else echo win64; fi
}

# The display and the sound server.
display_env_vars() {
  export VEXIL_T=${VEXIL_T:-/tmp/vexil-wine-$$}
  export DISPLAY=${VEXIL_DISPLAY:-:76}
  export XDG_RUNTIME_DIR=$VEXIL_T/xdg
  export PULSE_SERVER=unix:$VEXIL_T/xdg/pulse/native
}

wine_env_vars() {
  display_env_vars
  export VEXIL_WINE_ARCH=${VEXIL_WINE_ARCH:-$(wine_env_arch)}
  if [ "$VEXIL_WINE_ARCH" = win64 ]; then
    export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 VEXIL_WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
  else
    export WINEARCH=win32 VEXIL_WINE=wine WINESERVER=wineserver
  fi
  export WINEPREFIX=$VEXIL_T/pfx-$VEXIL_WINE_ARCH WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Starts Xvfb and the sound server unless they already answer.
display_env_start() {
  display_env_vars
  mkdir -p "$XDG_RUNTIME_DIR/pulse" && chmod 700 "$XDG_RUNTIME_DIR"
  if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -screen 1 1024x768x16 -nolisten tcp >"$VEXIL_T/xvfb.log" 2>&1 &
    echo $! >"$VEXIL_T/xvfb.pid"
  fi
  if ! pactl info >/dev/null 2>&1; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
      -L "module-null-sink sink_name=nullsink rate=44100 norewinds=1" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
      --log-target=file:"$VEXIL_T/pulse.log" >/dev/null 2>&1 &
    echo $! >"$VEXIL_T/pulse.pid"
  fi
  local i
  for i in $(seq 1 100); do
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink nullsink >/dev/null 2>&1 || true
}

display_env_stop() {
  local p
  for p in pulse xvfb; do
    [ -f "$VEXIL_T/$p.pid" ] && kill "$(cat "$VEXIL_T/$p.pid")" >/dev/null 2>&1
    rm -f "$VEXIL_T/$p.pid"
  done
  return 0
}

wine_env_start() {
  wine_env_vars
  display_env_start
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$VEXIL_WINE" wineboot -i </dev/null >/dev/null 2>&1
    "$VEXIL_WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      </dev/null >/dev/null 2>&1
    "$VEXIL_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
  fi
  # Wine starts its server and its service processes on first use, and they outlive the program that
  # caused it. Started by a test, they would inherit the test's output and keep ctest waiting for its end.
  # So they start here, with no output attached: the server persistent until wine_env_stop, the
  # services through a boot of the prefix.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$VEXIL_WINE" wineboot </dev/null >/dev/null 2>&1
}

wine_env_stop() {
  # Ends every Wine process of the prefix and the persistent server, then the display and sound server.
  if [ -n "${WINESERVER:-}" ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
  fi
  display_env_stop
}
