#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, with a prefix inside the build folder (scripts/wine-session.sh).
# Then, with the whole suite (no CTEST_ARGUMENTS), the Windows tool against the Linux one (LINUX_BUILD, default
# build/), scripts/compare-platforms.sh.
# Usage: test-windows.sh BUILD_DIR [JOBS [CTEST_ARGUMENTS...]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
jobs="${2:-4}"
shift $(($# < 2 ? $# : 2))

source "$root/scripts/wine-session.sh"
wine_session test-windows "$build/wine" "$build/x11"
cd "$build"
# A build configured before Wine was installed has no way yet to start the test programs.
cmake -DVELSA_WINE64="$wine64" . >/dev/null
whole=$(($# == 0))
ctest --output-on-failure -j "$jobs" "$@"
if [ "$whole" -eq 1 ]; then
  "$root/scripts/compare-platforms.sh" "${LINUX_BUILD:-$root/build}" "$build"
fi
