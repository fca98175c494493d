#!/usr/bin/env bash
# De-noises the example recording with the command-line tool.
set -euo pipefail
build="${1:-build}"
if [ ! -x "$build/bin/velsa-denoise" ]; then
  echo "nothing to demo yet"
  exit 0
fi
