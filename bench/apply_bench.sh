#!/usr/bin/env bash
# The whole `vortica apply` on 48 frames of 640 x 480 (the built-in sample drawn at that size)
# with Swirl at its defaults, custom palette, dither and supercompress: seconds and peak
# memory. Beside it, in the same run, `vortica convert` of the same input to GIF (reading,
# one adaptive palette, writing) so the figures can be read as a ratio.
#   bash bench/apply_bench.sh [path/to/vortica]   (default: out/native/bin/vortica)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-out/native/bin/vortica}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" sample "$work/in.anm" --size 640x480 --frames 48
measure() {  # label, command...: prints seconds and peak resident memory
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@"
  read -r seconds kilobytes <"$work/time"
  printf '%-44s %7.2f s  %7.1f MiB peak\n' "$label" "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
  echo "$seconds" >"$work/$label.s"
}
measure "apply Swirl, custom palette, dither, supercompress" \
  "$program" apply "$work/in.anm" "$work/out.gif" --quiet --effect Swirl --custom-palette --dither --supercompress
measure "convert (read, one palette, write GIF)" "$program" convert "$work/in.anm" "$work/plain.gif"
apply=$(cat "$work/apply Swirl, custom palette, dither, supercompress.s")
convert=$(cat "$work/convert (read, one palette, write GIF).s")
printf 'apply / convert: %.2f\n' "$(echo "$apply / ($convert + 0.001)" | bc -l)"
ls -l "$work/out.gif" | awk '{printf "output: %d bytes\n", $5}'
