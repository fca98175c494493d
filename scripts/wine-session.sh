# Sourced by the scripts that run Windows programs under Wine (test-windows.sh, test-dist.sh): a prefix of
# the caller's (never in the home folder), one wineserver kept running for the whole run and stopped at the
# end, and a private X display for the programs' real windows (never the user's).
#
#   wine_session NAME PREFIX SCRATCH
#
# starts all of it (SCRATCH holds the display's cookies and log), stops it when the calling script exits,
# and leaves "${wine[@]}" as the command that starts a Windows program. NAME prefixes the messages.

wine_session() {
  local name="$1" scratch="$3"
  wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
  wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
  [ -x "$wine64" ] && [ -x "$wineserver" ] || { echo "$name: Wine not found; run scripts/setup.sh wine" >&2; exit 1; }
  command -v Xvfb >/dev/null && command -v xauth >/dev/null ||
    { echo "$name: Xvfb or xauth not found; run scripts/setup.sh wine" >&2; exit 1; }

  export WINEPREFIX="$2" WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer dialogs (nothing here needs either), and no menu entries written to the
  # home folder.
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  unset WAYLAND_DISPLAY
  [ -f "$WINEPREFIX/system.reg" ] || echo "$name: creating the Wine prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wine_scratch="$scratch"
  rm -rf "$wine_scratch"
  mkdir -m 700 "$wine_scratch"
  xvfb_pid=""
  trap wine_session_stop EXIT
  # Interrupted, the script still stops the display and the server.
  trap 'exit 1' INT TERM HUP PIPE

  # The display: no TCP, and only clients holding this run's cookie may connect. The server reads every
  # cookie in its file, whatever display it names; the clients' entry is added once the server has chosen
  # its number.
  local cookie
  cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  : >"$wine_scratch/server"
  : >"$wine_scratch/clients"
  xauth -q -f "$wine_scratch/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  Xvfb -displayfd 3 -nolisten tcp -auth "$wine_scratch/server" -screen 0 1920x1080x24 3>"$wine_scratch/display" \
    </dev/null >"$wine_scratch/log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$wine_scratch/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$wine_scratch/log" >&2; echo "$name: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$wine_scratch/display" ] || { echo "$name: Xvfb gave no display number" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$wine_scratch/display")" XAUTHORITY="$wine_scratch/clients"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"

  # Without address-space randomisation, as the tests run (cmake/wine.cmake): Wine's fixed mappings then
  # never meet anything else.
  wine=("$wine64")
  setarch x86_64 -R true 2>/dev/null && wine=(setarch x86_64 -R "$wine64")

  # The server and Wine's own services started here, away from the callers' output pipes: a service started
  # by a test would hold that test's output open for as long as the server runs. The first program run makes
  # the prefix or brings it up to date and starts the services (once: a second start leaves two service
  # managers, and every program that uses COM then waits for an RPC service that never comes up).
  # A server left running for this prefix (an interrupted run) would keep its own display.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -p
  # Started from the prefix, so that the services hold no folder of the caller's as their working folder.
  pushd "$WINEPREFIX" >/dev/null
  "${wine[@]}" cmd.exe /c exit </dev/null >/dev/null 2>&1
  # No window manager runs on this display: Wine is told so, or it waits for one whenever an activated
  # window goes away.
  "${wine[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  # The RPC service and the desktop process start on demand, from the first program that needs them (COM,
  # a window), and keep that program's working folder and inherited output handles until the server ends: a
  # test's folder could then not be removed, nor its output files reopened. Started here, they keep ours.
  "${wine[@]}" net start rpcss </dev/null >/dev/null 2>&1 || true
  "${wine[@]}" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
  popd >/dev/null
}

wine_session_stop() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$wine_scratch"
}
