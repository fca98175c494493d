#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: a prefix inside the build folder (never in the home folder), one
# wineserver kept running for the whole run and stopped at the end.
# Usage: test-windows.sh BUILD_DIR [JOBS]
set -euo pipefail
build="$(cd "$1" && pwd)"
jobs="${2:-4}"

wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
[ -x "$wine64" ] && [ -x "$wineserver" ] || { echo "test-windows: Wine not found; run scripts/setup.sh wine" >&2; exit 1; }

export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs (the tests need neither), and no menu entries written to the home
# folder.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: creating the Wine prefix in $WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
stop() { "$wineserver" -k 2>/dev/null || true; }
trap stop EXIT
# The server and Wine's own services started here, away from ctest's output pipes: a service started by a
# test would hold that test's output open for as long as the server runs. Then the prefix is made or
# brought up to date, and one program run shows it settled before the tests start.
"$wineserver" -p
"$wine64" wineboot --init </dev/null >/dev/null 2>&1
"$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1
cd "$build"
# A build configured before Wine was installed has no way yet to start the test programs.
cmake -DVELSA_WINE64="$wine64" . >/dev/null
ctest --output-on-failure -j "$jobs"
