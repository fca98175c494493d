#!/usr/bin/env bash
# The Windows tool under Wine and the Linux tool give identical samples and save identical states, byte for
# byte, for the same input: every mode, the rates the plug-in takes and ones it resamples, mono and stereo,
# integer and compressed formats, and a few block sizes.
# Usage: compare-platforms.sh LINUX_BUILD WINDOWS_BUILD   (inside a Wine session, or it starts its own)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
for f in "$linux/bin/velsa-denoise" "$linux/bin/velsa_same_audio" "$windows/bin/velsa-denoise.exe"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "compare-platforms: $f is missing (make build, make windows)" >&2; exit 1; }
done
work="$(mktemp -d)"
if [ -z "${WINEPREFIX:-}" ]; then
  source "$root/scripts/wine-session.sh"
  wine_session compare-platforms "$windows/wine" "$work/x11"
  trap 'wine_session_stop; rm -rf "$work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
  wine=("$(command -v wine64 || echo /usr/lib/wine/wine64)")
  setarch x86_64 -R true 2>/dev/null && wine=(setarch x86_64 -R "${wine[0]}")
fi
# The engine computes its transcendental functions itself, so nothing is left to round differently: any
# difference at all is a fault. COMPARE_TOLERANCE only helps to see how far apart two builds are.
tolerance="${COMPARE_TOLERANCE:-0}"

cp "$root/examples/noisy-speech.wav" "$work/example.wav"
sox -R "$work/example.wav" -r 96000 -b 24 -c 2 "$work/stereo96.wav" remix 1 1v0.7 2>/dev/null
sox -R "$work/example.wav" -r 16000 -b 16 "$work/call16.wav" 2>/dev/null
sox -R "$work/example.wav" -r 48000 -b 24 "$work/take48.flac" 2>/dev/null
failures=0
checks=0
cd "$work"
# Runs both tools on INPUT with the options after it, then compares their outputs and saved states.
compare() {
  local name="$1" input="$2"
  shift 2
  "$linux/bin/velsa-denoise" -q "$@" --float --state-out "$name-linux.state" "$input" "$name-linux.wav"
  "${wine[@]}" "$windows/bin/velsa-denoise.exe" -q "$@" --float --state-out "$name-windows.state" "$input" \
    "$name-windows.wav" </dev/null >/dev/null 2>&1 || true
  checks=$((checks + 1))
  if ! result="$("$linux/bin/velsa_same_audio" "$name-linux.wav" "$name-windows.wav" "$tolerance" 2>&1)"; then
    echo "compare-platforms: FAILED: $name: $result" >&2
    failures=$((failures + 1))
  elif ! states="$(cmp "$name-linux.state" "$name-windows.state" 2>&1)"; then
    echo "compare-platforms: FAILED: $name: the saved states differ: $states" >&2
    failures=$((failures + 1))
  else
    echo "compare-platforms: ok: $name: $result; the same state ($(stat -c %s "$name-linux.state") bytes)"
  fi
}
for mode in talk sing balance; do
  for input in example.wav stereo96.wav call16.wav take48.flac; do
    compare "${input%.*}-$mode" "$input" -m "$mode" -r 80
  done
  for block in 1 32 4096; do
    compare "example-$mode-block$block" example.wav -m "$mode" -r 80 --block-size "$block"
  done
  compare "example-$mode-at88200" example.wav -m "$mode" -r 100 --rate 88200
done
checks=$((checks + 1))
if diff <("$linux/bin/velsa-denoise" --help) <("${wine[@]}" "$windows/bin/velsa-denoise.exe" --help </dev/null 2>/dev/null |
  tr -d '\r') >&2; then
  echo "compare-platforms: ok: the same --help text"
else
  echo "compare-platforms: FAILED: the --help texts differ" >&2
  failures=$((failures + 1))
fi
cd "$root"
[ "$failures" -eq 0 ] || { echo "compare-platforms: $failures of $checks differ" >&2; exit 1; }
echo "compare-platforms: the two tools agree (within $tolerance, states byte for byte) in all $checks runs"
