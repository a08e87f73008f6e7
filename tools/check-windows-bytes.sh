#!/usr/bin/env bash
# The Windows build must give the same bytes as the native one: runs the native vortica and
# the Windows vortica (under Wine) over the built-in sample with several effects and colour
# options, reading and writing .anm, .gif and .png, and compares the results byte for byte.
# Needs out/native and out/mingw built.
set -uo pipefail
cd "$(dirname "$0")/.."
native=out/native/bin/vortica
windows=out/mingw/bin/vortica.exe
export VORTICA_WINEPREFIX="$PWD/out/mingw/wineprefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" sample "$work/sample.anm" || exit 1
"$native" sample "$work/sample.gif" || exit 1
"$native" sample "$work/sample_small.png" --size 64x48 --frames 1 >/dev/null || exit 1
# Water Drops is left out: it draws from the platform's own random generator.
# One case per line: input, output, then the options, separated by "|". A PNG output of
# several frames is one file per frame: every file written is compared.
cases=(
  "sample.anm|out.anm|--effect|Swirl|--no-true-colour|--custom-palette|--dither|--supercompress"
  "sample.anm|out.anm|--effect|Emboss|--no-true-colour|--no-custom-palette|--palette|3"
  "sample.anm|out.anm|--effect|Lens Flare|--no-true-colour|--custom-palette"
  "sample.anm|out.anm|--effect|Ripple|--true-colour"
  "sample.anm|out.anm|--effect|Normalize|--no-true-colour|--custom-palette|--supercompress"
  "sample.anm|out.anm|--effect|Oil Painting|--no-true-colour|--palette|8|--dither"
  "sample.gif|out.gif|--effect|Swirl|--no-true-colour|--custom-palette|--dither|--supercompress|--comment"
  "sample.gif|out.gif|--effect|Emboss|--no-true-colour|--no-custom-palette|--palette|3"
  "sample.gif|out.anm|--effect|Raster"
  "sample.gif|out.png|--effect|Lens Flare|--no-true-colour|--custom-palette|--supercompress"
  "sample.anm|out.png|--effect|Ripple|--true-colour"
  "sample_small.png|out.gif|--effect|Neon|--no-true-colour|--custom-palette|--dither"
  "sample_small.png|out.png|--effect|Zoom Blur|--true-colour"
)
failed=0
for options in "${cases[@]}"; do
  IFS='|' read -r -a args <<< "$options"
  input=${args[0]} output=${args[1]}
  args=("${args[@]:2}")
  rm -rf "$work/native" "$work/windows"
  mkdir "$work/native" "$work/windows"
  "$native" apply "$work/$input" "$work/native/$output" --quiet "${args[@]}" || { echo "native run failed: $options"; failed=1; continue; }
  tools/wine-run.sh "$windows" apply "$work/$input" "$work/windows/$output" --quiet "${args[@]}" || { echo "Windows run failed: $options"; failed=1; continue; }
  if [ -n "$(ls "$work/native")" ] && diff -r -q "$work/native" "$work/windows" >/dev/null; then
    echo "same bytes: ${options//|/ }"
  else
    echo "DIFFERENT bytes on Windows: ${options//|/ }"
    failed=1
  fi
done
exit $failed
