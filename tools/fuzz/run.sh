#!/usr/bin/env bash
# Builds the decoder fuzzer from CMake with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for a bounded time: tools/fuzz/run.sh [seconds] [build folder].
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build-fuzz}"
jobs="${JOBS:-4}"
[ -f "$out/CMakeCache.txt" ] ||
  CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELSA_FUZZ=ON \
    -DVELSA_BENCH=OFF >/dev/null
cmake --build "$out" -j "$jobs" --target velsa_seed_corpus velsa_fuzz_decode
mkdir -p "$out/corpus" "$out/artifacts"
ASAN_OPTIONS=detect_leaks=1 "$out/bin/velsa_seed_corpus" "$out/corpus"
ASAN_OPTIONS=detect_leaks=1 "$out/bin/velsa_fuzz_decode" "$out/corpus" -max_total_time="$seconds" -max_len=600000 \
  -rss_limit_mb=4096 -artifact_prefix="$out/artifacts/" -print_final_stats=1
