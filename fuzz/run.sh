#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer and runs it for a while:
#   bash fuzz/run.sh [TARGET] [SECONDS] [LIBFUZZER OPTIONS...]   (default: animation_fuzz, 60)
#   bash fuzz/run.sh TARGET build                                 (build only)
# The engine and file libraries are built by clang with coverage and sanitizers in
# out/fuzz/build (a separate configure; the usual presets are untouched). The corpus of a
# target is out/fuzz/corpus-TARGET; when it is empty it is seeded with small files the
# program writes itself (out/native must be built), and every run adds the crafted inputs of
# fuzz/crafted_inputs.h for the target. fuzz/TARGET.dict is used when present.
# Several runs may go at once, of one target or of several (fuzz/ci.sh runs every target side
# by side): the shared build happens under a lock, and the programs built are renamed into
# place, never rewritten while another run executes them.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-animation_fuzz}
seconds=${2:-60}
shift $(($# > 2 ? 2 : $#))
extra=("$@")
out=out/fuzz
build=$out/build

# What each target links beyond the engine, and the maximum input length.
case "$target" in
animation_fuzz) libs=() max_len=4096 ;;
gif_read_fuzz) libs=(vortica_formats vortica_safe_output -lgif) max_len=8192 ;;
png_read_fuzz) libs=(vortica_formats vortica_safe_output -lpng -lz) max_len=8192 ;;
anm_read_fuzz) libs=(vortica_formats vortica_safe_output -lgif -lpng -lz) max_len=8192 ;;  # through the dispatcher
document_fuzz | settings_fuzz) libs=() max_len=16384 ;;
*) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
mkdir -p "$out"
# Compiles a program to a name of this run's, then renames it over the shared one.
compile() { # OUTPUT CLANG-ARGUMENTS...
  local output=$1; shift
  clang++ "$@" -o "$output.$$.new" && mv -f "$output.$$.new" "$output"
}
(
  flock 9
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE= \
      -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link $sanitize" >/dev/null
  fi
  cmake --build "$build" -j2 --target vortica_engine vortica_formats >/dev/null
  link=() system=()
  for lib in "${libs[@]}"; do
    case "$lib" in
    vortica_*) link+=("$build/lib/lib$lib.a") ;;
    *) system+=("$lib") ;;
    esac
  done
  link+=("$build/lib/libvortica_engine.a" "${system[@]}")
  compile "$out/$target" -std=c++17 -O1 -g -I. -ffp-contract=off -fsanitize=fuzzer $sanitize \
    fuzz/fuzz_support.cpp "fuzz/$target.cpp" "${link[@]}"
  compile "$out/write_seeds" -std=c++17 -O1 -g -I. -fsanitize=fuzzer-no-link $sanitize fuzz/write_seeds.cpp \
    "$build/lib/libvortica_engine.a"
) 9>"$out/build.lock"
[ "$seconds" = build ] && exit 0

# Seeds, in a folder of the target's own: files written by the program itself, and the
# crafted inputs.
corpus=$out/corpus-$target
seeds=$out/seeds-$target
mkdir -p "$corpus" "$seeds"
if [ -z "$(ls -A "$corpus")" ]; then
  vortica=out/native/bin/vortica
  case "$target" in
  gif_read_fuzz | png_read_fuzz | anm_read_fuzz | animation_fuzz)
    [ -x "$vortica" ] || { echo "build the native preset first (for $vortica)" >&2; exit 2; }
    for shape in "16x16 1" "16x16 3" "24x17 2" "33x16 4"; do
      set -- $shape
      name=$seeds/sample_${1}_$2
      "$vortica" sample "$name.gif" --size "$1" --frames "$2" >/dev/null
      "$vortica" convert "$name.gif" "$name.anm" >/dev/null
    done
    "$vortica" convert "$seeds/sample_16x16_1.gif" "$seeds/sample_16x16_1.png" >/dev/null
    "$vortica" convert "$seeds/sample_24x17_2.gif" "$seeds/sample_24x17_2.png" >/dev/null
    case "$target" in
    gif_read_fuzz) cp "$seeds"/*.gif "$corpus" ;;
    png_read_fuzz) cp "$seeds"/*.png "$corpus" ;;
    *) cp "$seeds"/*.anm "$corpus" ;;
    esac
    ;;
  document_fuzz | settings_fuzz)
    "$out/write_seeds" "$seeds/document.vx1" "$seeds/settings.ini"
    if [ "$target" = document_fuzz ]; then cp "$seeds/document.vx1" "$corpus"; else cp "$seeds/settings.ini" "$corpus"; fi
    ;;
  esac
fi

rm -rf "$seeds/crafted"
"$out/write_seeds" "$seeds/crafted.vx1" "$seeds/crafted.ini" "$seeds/crafted"
if [ -d "$seeds/crafted/$target" ]; then cp "$seeds/crafted/$target"/* "$corpus"/; fi

options=(-max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10)
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
mkdir -p "$out/artifacts-$target"
"$out/$target" "${options[@]}" -artifact_prefix="$out/artifacts-$target/" "${extra[@]}" "$corpus"
