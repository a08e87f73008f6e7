#!/usr/bin/env bash
# The Windows build must give the same bytes as the native one: runs the native vortica and
# the Windows vortica (under Wine) over the built-in sample with several effects and colour
# options and compares the .anm results byte for byte, one side on one thread and the other on
# one per core (alternating), as the bytes must not depend on the worker count. Needs
# out/native and out/mingw built.
set -uo pipefail
cd "$(dirname "$0")/.."
native=out/native/bin/vortica
windows=out/mingw/bin/vortica.exe
export VORTICA_WINEPREFIX="$PWD/out/mingw/wineprefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" sample "$work/sample.anm" || exit 1
# Water Drops is left out: it draws from the platform's own random generator.
# One case per line, its arguments separated by "|".
cases=(
  "--effect|Swirl|--no-true-colour|--custom-palette|--dither|--supercompress"
  "--effect|Emboss|--no-true-colour|--no-custom-palette|--palette|3"
  "--effect|Lens Flare|--no-true-colour|--custom-palette"
  "--effect|Ripple|--true-colour"
  "--effect|Normalize|--no-true-colour|--custom-palette|--supercompress"
  "--effect|Oil Painting|--no-true-colour|--palette|8|--dither"
)
failed=0
one=1
for options in "${cases[@]}"; do
  IFS='|' read -r -a args <<< "$options"
  native_jobs=()
  windows_jobs=(--jobs 1)
  [ $one = 1 ] && { native_jobs=(--jobs 1); windows_jobs=(); }
  one=$((1 - one))
  "$native" apply "$work/sample.anm" "$work/native.anm" --quiet "${native_jobs[@]}" "${args[@]}" || { echo "native run failed: $options"; failed=1; continue; }
  tools/wine-run.sh "$windows" apply "$work/sample.anm" "$work/windows.anm" --quiet "${windows_jobs[@]}" "${args[@]}" || { echo "Windows run failed: $options"; failed=1; continue; }
  if cmp -s "$work/native.anm" "$work/windows.anm"; then
    echo "same bytes: ${options//|/ }"
  else
    echo "DIFFERENT bytes on Windows: ${options//|/ }"
    failed=1
  fi
done
exit $failed
