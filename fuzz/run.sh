#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs one for a while:
#   bash fuzz/run.sh [TARGET] [SECONDS]     (default: animation_fuzz, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-animation_fuzz}
seconds=${2:-60}
out=out/fuzz
mkdir -p "$out/corpus-$target"
engine=(host/animation.cpp host/animation_writer.cpp image/dib.cpp platform/platform_posix.cpp)
clang++ -std=c++17 -O1 -g -I. -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  "fuzz/$target.cpp" "${engine[@]}" -o "$out/$target"
"$out/$target" -max_total_time="$seconds" -max_len=4096 "$out/corpus-$target"
