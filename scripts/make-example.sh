#!/usr/bin/env bash
# Regenerates examples/noisy-speech.wav: synthetic speech (espeak-ng) over steady pink noise, with two
# seconds of noise alone in front so the plug-in has something to learn from. Repeatable (sox -R).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/examples/noisy-speech.wav"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

espeak-ng -v en-gb -s 150 -w "$tmp/voice.wav" \
  "This is a short recording of speech, with a steady hiss behind it."
# Voice at 44.1 kHz, -3 dB peak, placed after two seconds of silence.
sox -R "$tmp/voice.wav" -r 44100 -b 16 -c 1 "$tmp/speech.wav" norm -3 pad 2 0.5
length="$(soxi -D "$tmp/speech.wav")"
sox -R -n -r 44100 -b 16 -c 1 "$tmp/noise.wav" synth "$length" pinknoise vol 0.05
sox -R -m "$tmp/speech.wav" "$tmp/noise.wav" -b 16 "$out" norm -1
echo "wrote $out ($(soxi -D "$out") s)"
