#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: a prefix inside the build folder (never in the home folder), one
# wineserver kept running for the whole run and stopped at the end, and a private X display of its own for
# the editor's real windows (never the user's).
# Usage: test-windows.sh BUILD_DIR [JOBS [CTEST_ARGUMENTS...]]
set -euo pipefail
build="$(cd "$1" && pwd)"
jobs="${2:-4}"
shift $(($# < 2 ? $# : 2))

wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
[ -x "$wine64" ] && [ -x "$wineserver" ] || { echo "test-windows: Wine not found; run scripts/setup.sh wine" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xauth >/dev/null || { echo "test-windows: Xvfb or xauth not found; run scripts/setup.sh wine" >&2; exit 1; }

export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs (the tests need neither), and no menu entries written to the home
# folder.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: creating the Wine prefix in $WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
x="$build/x11"
rm -rf "$x"
mkdir -m 700 "$x"
xvfb_pid=""
stop() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$x"
}
trap stop EXIT
# Interrupted, the script still stops the display and the server.
trap 'exit 1' INT TERM HUP PIPE

# The display: no TCP, and only clients holding this run's cookie may connect. The server reads every cookie
# in its file, whatever display it names; the clients' entry is added once the server has chosen its number.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
xauth -q -f "$x/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
Xvfb -displayfd 3 -nolisten tcp -auth "$x/server" -screen 0 1920x1080x24 3>"$x/display" </dev/null >"$x/log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$x/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$x/log" >&2; echo "test-windows: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$x/display" ] || { echo "test-windows: Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$x/display")" XAUTHORITY="$x/clients"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"

# The server and Wine's own services started here, away from ctest's output pipes: a service started by a
# test would hold that test's output open for as long as the server runs. The first program run makes the
# prefix or brings it up to date and starts the services (once: a second start leaves two service managers,
# and every program that uses COM then waits for an RPC service that never comes up).
# A server left running for this prefix (an interrupted run) would keep its own display.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
# Without address-space randomisation, as the tests run (cmake/wine.cmake): Wine's fixed mappings then never
# meet anything else.
fixed=()
setarch x86_64 -R true 2>/dev/null && fixed=(setarch x86_64 -R)
"${fixed[@]}" "$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1
# No window manager runs on this display: Wine is told so, or it waits for one whenever an activated window
# goes away.
"${fixed[@]}" "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
cd "$build"
# A build configured before Wine was installed has no way yet to start the test programs.
cmake -DVELSA_WINE64="$wine64" . >/dev/null
ctest --output-on-failure -j "$jobs" "$@"
