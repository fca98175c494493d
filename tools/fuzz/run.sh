#!/usr/bin/env bash
# Builds the decoder fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# it for a bounded time: tools/fuzz/run.sh [seconds] [build folder].
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build-fuzz}"
jobs="${JOBS:-4}"
mkdir -p "$out/obj" "$out/corpus" "$out/artifacts"
flags=(-std=c++20 -O1 -g -I"$root" -ffp-contract=off -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link
       -fno-sanitize-recover=undefined)

sources=("$root"/engine/*.cpp "$root"/state/*.cpp)
rm -f "$out"/obj/*.o
for s in "${sources[@]}"; do
  clang++ "${flags[@]}" -c "$s" -o "$out/obj/$(basename "$s" .cpp).o" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n; done
objects=("$out"/obj/*.o)

clang++ "${flags[@]}" "$root/tools/fuzz/SeedCorpus.cpp" "${objects[@]}" -o "$out/seed_corpus"
clang++ "${flags[@]}" -fsanitize=fuzzer "$root/tools/fuzz/DecodeFuzzer.cpp" "${objects[@]}" -o "$out/fuzz_decode"
ASAN_OPTIONS=detect_leaks=1 "$out/seed_corpus" "$out/corpus"
ASAN_OPTIONS=detect_leaks=1 "$out/fuzz_decode" "$out/corpus" -max_total_time="$seconds" -max_len=600000 \
  -rss_limit_mb=4096 -artifact_prefix="$out/artifacts/" -print_final_stats=1
