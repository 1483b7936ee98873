# Sourced by the player benchmarks: builds the native tools and the Windows player, starts the Wine
# test environment and sets $vexil, $player and a scratch folder $work, all undone on exit.
source scripts/wine-env.sh
wine_env_vars
scripts/build.sh native "$VEXIL_WINE_ARCH" >/dev/null
vexil=build/native/tools/vexil
player=build/$VEXIL_WINE_ARCH/player/win32/VexilPly.exe
work=$(mktemp -d)
wine_env_start >/dev/null
trap 'wine_env_stop >/dev/null 2>&1; rm -rf "$work"' EXIT
