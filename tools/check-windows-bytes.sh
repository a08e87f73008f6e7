#!/usr/bin/env bash
# The Windows build must give the same bytes as the native one: runs the native vortica and
# the Windows vortica (under Wine) over the built-in sample with several effects and colour
# options, reading and writing .anm, .gif and .png, and compares the results byte for byte.
# Then one whole Build through the plug-in's own window: vxhost loads VTXPLug1.dll under Wine
# on a virtual display, with a settings file in the plug-in's roaming application-data folder,
# presses Build, and its output must equal `vortica apply --settings` with the same file.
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
"$native" sample "$work/sample_small_000.png" --size 64x48 --frames 1 -q || exit 1  # a sequence of one file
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
  "sample_small_000.png|out.gif|--effect|Neon|--no-true-colour|--custom-palette|--dither"
  "sample_small_000.png|out.png|--effect|Zoom Blur|--true-colour"
)
failed=0
# Every file the native run wrote in $work/native equals the Windows run's in $work/windows.
compare_outputs() {
  if [ -n "$(ls "$work/native")" ] && diff -r -q "$work/native" "$work/windows" >/dev/null; then
    echo "same bytes: $1"
  else
    echo "DIFFERENT bytes on Windows: $1"
    failed=1
  fi
}
# One side runs on one thread and the other on one per core, alternating: the bytes must not
# depend on the worker count.
one=1
for options in "${cases[@]}"; do
  IFS='|' read -r -a args <<< "$options"
  input=${args[0]} output=${args[1]}
  args=("${args[@]:2}")
  native_jobs=()
  windows_jobs=(--jobs 1)
  [ $one = 1 ] && { native_jobs=(--jobs 1); windows_jobs=(); }
  one=$((1 - one))
  rm -rf "$work/native" "$work/windows"
  mkdir "$work/native" "$work/windows"
  "$native" apply "$work/$input" "$work/native/$output" --quiet "${native_jobs[@]}" "${args[@]}" || { echo "native run failed: $options"; failed=1; continue; }
  tools/wine-run.sh "$windows" apply "$work/$input" "$work/windows/$output" --quiet "${windows_jobs[@]}" "${args[@]}" || { echo "Windows run failed: $options"; failed=1; continue; }
  compare_outputs "${options//|/ }"
done

# The plug-in's window, in a Wine prefix of its own: the settings file placed there must not
# reach the window tests' fresh profile.
prefix="$PWD/out/mingw/wineprefix-build-check"
settings="$work/vtxplug1.ini"
printf '%s\r\n' "MainEffect = 17" "Style015Angle = 1600" "MainDither = 1" "MainSupercompress = 1" \
  "AddDescriptiveCommentBlock = 1" "MainPalette = 6" "ReloadPreviousSession = 0" > "$settings"
export VORTICA_WINDOWS_PREFIX="$prefix"
# The first run makes the prefix and its user's folders.
tools/run-windows-test.sh out/mingw/bin/vxhost.exe --help >/dev/null 2>&1 || true
appdata="$prefix/drive_c/users/$(id -un)/AppData/Roaming"
for output in build.anm build.gif; do
  rm -rf "$work/native" "$work/windows"
  mkdir -p "$work/native" "$work/windows" "$appdata/Orvelle"
  cp "$settings" "$appdata/Orvelle/vtxplug1.ini"
  what="Build through the plug-in's window, $output"
  "$native" apply "$work/sample.gif" "$work/native/$output" --quiet --settings "$settings" ||
    { echo "native run failed: $what"; failed=1; continue; }
  tools/run-windows-test.sh out/mingw/bin/vxhost.exe "$work/sample.gif" "$work/windows/$output" \
    --quiet --press 1 --exit-after 120 >/dev/null ||
    { echo "vxhost run failed: $what"; failed=1; continue; }
  compare_outputs "$what"
done
rm -rf "$appdata/Orvelle"
exit $failed
