#!/usr/bin/env bash
# De-noises the example recording with the command-line tool and shows the summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
tool="$build/bin/velsa-denoise"
if [ ! -x "$tool" ]; then
  echo "demo: $tool is missing; run make build first" >&2
  exit 1
fi
input="$root/examples/noisy-speech.wav"
mkdir -p "$build/demo"
output="$build/demo/noisy-speech-denoised.wav"
picture="$build/demo/noisy-speech-denoised.png"
# Talk mode, strong reduction; the first seconds of the recording are noise alone, which it learns from.
"$tool" --mode talk --reduction 80 --json --report --plot "$picture" "$input" "$output"
echo "demo: input   $input"
echo "demo: output  $output"
echo "demo: picture $picture"
# The recording ends with noise alone: its level before and after shows what was removed.
if command -v sox >/dev/null; then
  level() { sox "$1" -n trim 6.4 0.39 stats 2>&1 | awk '/RMS lev dB/ {print $4}'; }
  echo "demo: noise alone at the end: $(level "$input") dBFS before, $(level "$output") dBFS after"
fi
