#!/usr/bin/env bash
# vortica against ImageMagick, side by side in one run, each job repeated (three times by
# default; the best run is kept, as interference only ever adds time): the whole pipeline on
# 96 frames of 640 x 480 (Swirl at 2400, custom palette, dither, supercompress) with one
# worker and with every core, on the built-in sample (at most 256 colours a frame, read from
# a GIF) and on many-colour frames (the sample drawn at half size, enlarged with the engine's
# cubic resampling and given a faint grain of its own per frame: tens of thousands of colours
# a frame, read raw: .anm and MIFF), and each kernel that has an ImageMagick counterpart on 48
# frames, per frame and net of start-up (reading, writing and starting the program, measured
# by a job that filters nothing). Prints a Markdown table of times, ratios and peak memory,
# then which goal holds; then the size of the pipeline's GIF beside gifsicle -O3's of the same
# frames, and every effect's preview time on one thread, each with its goal. Then the
# comparison with ffmpeg and gifsicle (bench/peers.sh). --only runs one of the two halves.
#   bash bench/compare.sh [--no-build] [--runs N] [--only imagemagick|peers]
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
runs=3
only=""
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build=0 ;;
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    *) echo "usage: bash bench/compare.sh [--no-build] [--runs N] [--only imagemagick|peers]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$build" = 1 ]; then
  bash tools/install-deps.sh bench
  cmake --preset native >/dev/null
  cmake --build out/native -j6 >/dev/null
fi
program=out/native/bin/vortica
# The real ImageMagick, not whatever else answers to "convert" earlier on the PATH.
magick=""
for candidate in magick convert-im6.q16 convert-im6 /usr/bin/convert; do
  if command -v "$candidate" >/dev/null 2>&1; then magick=$(command -v "$candidate"); break; fi
done
[ -n "$magick" ] || { echo "ImageMagick not found" >&2; exit 1; }
cores=$(nproc)
if [ "$only" = peers ]; then exec bash bench/peers.sh --no-build --runs "$runs"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same pixels for both programs: GIF frames, held raw (.anm, MIFF) for the kernel jobs.
"$program" sample "$work/in96.anm" --size 640x480 --frames 96
"$program" convert "$work/in96.anm" "$work/in96.gif"
"$program" sample "$work/small96.anm" --size 320x240 --frames 96
"$program" convert "$work/small96.anm" "$work/small96.gif"
"$program" sample "$work/s48.anm" --size 640x480 --frames 48
"$program" convert "$work/s48.anm" "$work/in48.gif"
"$program" convert "$work/in48.gif" "$work/in48.anm"
"$magick" "$work/in48.gif" -coalesce "$work/in48.miff"
out/native/bin/bench_many_colours "$work/many96.anm" 640x480 96
"$program" convert "$work/many96.anm" "$work/many.png"
"$magick" "$work/many_*.png" "$work/many96.miff"
rm -f "$work"/many_*.png

# measure LABEL COMMAND...: appends "seconds peak-KiB" to $work/LABEL (wall time to the
# microsecond: per-frame kernel times are a few milliseconds).
measure() {
  local label=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}') $(cat "$work/time")" >>"$work/$label"
}
seconds() { cut -d' ' -f1 "$work/$1" | sort -n | head -1; }
peak() { cut -d' ' -f2 "$work/$1" | sort -n | tail -1; }

swirl=(--effect Swirl --set Style015Angle=2400)
pipeline_im=(-coalesce -swirl 240 -colors 256 +map -layers OptimizeTransparency)
# name | vortica options | ImageMagick operation (the closest one, at the same reach)
kernels=(
  "HSB and Channels|--effect|HSB and Channels|--set|Style010Hue=240|-modulate|100,100,133.333"
  "Oil Painting|--effect|Oil Painting|-paint|7"
  "Swirl|--effect|Swirl|-swirl|148.5"
  "Emboss|--effect|Emboss|-emboss|5"
  "Gaussian Blur|--effect|Gaussian Blur|-blur|0x5"
  "Motion Blur|--effect|Motion Blur|-motion-blur|5x25+45"
)
# Splits a kernel line into the arrays name, options (vortica) and operation (ImageMagick).
split_kernel() {
  IFS='|' read -r -a fields <<<"$1"
  name=${fields[0]}
  options=()
  operation=()
  local i=1
  while [ $i -lt ${#fields[@]} ]; do
    case ${fields[$i]} in
      --effect|--set) options+=("${fields[$i]}" "${fields[$((i + 1))]}") ;;
      *) operation+=("${fields[$i]}" "${fields[$((i + 1))]}") ;;
    esac
    i=$((i + 2))
  done
}
key() { echo "$1" | tr -c 'A-Za-z0-9\n' '_'; }

for run in $(seq "$runs"); do
  echo "run $run of $runs" >&2
  measure pipe_v1 "$program" apply "$work/in96.gif" "$work/v1.gif" --quiet --jobs 1 "${swirl[@]}" \
    --custom-palette --dither --supercompress
  measure pipe_vn "$program" apply "$work/in96.gif" "$work/vn.gif" --quiet --jobs "$cores" "${swirl[@]}" \
    --custom-palette --dither --supercompress
  # The same job on half the frames and on a quarter of the pixels, for the cost per pixel.
  measure pipe_48 "$program" apply "$work/in48.gif" "$work/v48.gif" --quiet --jobs 1 "${swirl[@]}" \
    --custom-palette --dither --supercompress
  measure pipe_small "$program" apply "$work/small96.gif" "$work/vs.gif" --quiet --jobs 1 "${swirl[@]}" \
    --custom-palette --dither --supercompress
  measure pipe_tc "$program" apply "$work/in96.gif" "$work/tc.anm" --quiet --jobs "$cores" "${swirl[@]}" --true-colour
  measure pipe_tc1 "$program" apply "$work/in96.gif" "$work/tc.anm" --quiet --jobs 1 "${swirl[@]}" --true-colour
  measure pipe_im env MAGICK_THREAD_LIMIT=1 "$magick" "$work/in96.gif" "${pipeline_im[@]}" "$work/im.gif"
  measure many_v1 "$program" apply "$work/many96.anm" "$work/m1.gif" --quiet --jobs 1 "${swirl[@]}" \
    --custom-palette --dither --supercompress
  measure many_vn "$program" apply "$work/many96.anm" "$work/mn.gif" --quiet --jobs "$cores" "${swirl[@]}" \
    --custom-palette --dither --supercompress
  measure many_im env MAGICK_THREAD_LIMIT=1 "$magick" "$work/many96.miff" "${pipeline_im[@]}" "$work/mim.gif"
  measure base_v1 "$program" apply "$work/in48.anm" "$work/k.anm" --quiet --jobs 1 --true-colour \
    --effect "HSB and Channels" --set Style010HSBEnable=0
  measure base_vn "$program" apply "$work/in48.anm" "$work/k.anm" --quiet --jobs "$cores" --true-colour \
    --effect "HSB and Channels" --set Style010HSBEnable=0
  measure base_im env MAGICK_THREAD_LIMIT=1 "$magick" "$work/in48.miff" "$work/k.miff"
  for line in "${kernels[@]}"; do
    split_kernel "$line"
    k=$(key "$name")
    measure "${k}_v1" "$program" apply "$work/in48.anm" "$work/k.anm" --quiet --jobs 1 --true-colour "${options[@]}"
    measure "${k}_vn" "$program" apply "$work/in48.anm" "$work/k.anm" --quiet --jobs "$cores" --true-colour \
      "${options[@]}"
    measure "${k}_im" env MAGICK_THREAD_LIMIT=1 "$magick" "$work/in48.miff" "${operation[@]}" "$work/k.miff"
  done
done

same=no
cmp -s "$work/v1.gif" "$work/vn.gif" && cmp -s "$work/m1.gif" "$work/mn.gif" && same=yes
decoded=$(awk 'BEGIN {print 96 * 640 * 480 * 3 / 1048576}')
mib() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
# A ratio, or "-" when the time below it is lost in the start-up it is net of.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b < 0.1) print "-"; else printf "%.1fx", a / b}'; }
net_ms() { awk -v t="$1" -v b="$2" 'BEGIN {printf "%.2f", (t - b) * 1000 / 48}'; }

v1=$(seconds pipe_v1); vn=$(seconds pipe_vn); im=$(seconds pipe_im); tc=$(seconds pipe_tc)
m1=$(seconds many_v1); mn=$(seconds many_vn); mim=$(seconds many_im)
echo
echo "Machine: $cores cores; ImageMagick: $("$magick" -version | head -1 | cut -d' ' -f2-3); best of $runs runs."
echo
echo "| job | vortica, 1 worker | vortica, $cores workers | ImageMagick, 1 thread | ratio, 1 worker | ratio, $cores workers |"
echo "|---|---|---|---|---|---|"
# pipeline_row LABEL ONE-WORKER EVERY-CORE IMAGEMAGICK: seconds (ms per frame) and ratios.
pipeline_row() {
  printf '| %s: s (ms per frame) | %.2f (%.1f) | %.2f (%.1f) | %.2f (%.1f) | %s | %s |\n' "$1" \
    "$2" "$(awk -v s="$2" 'BEGIN {print s * 1000 / 96}')" "$3" "$(awk -v s="$3" 'BEGIN {print s * 1000 / 96}')" \
    "$4" "$(awk -v s="$4" 'BEGIN {print s * 1000 / 96}')" "$(ratio "$4" "$2")" "$(ratio "$4" "$3")"
}
pipeline_row "pipeline, sample, 96 frames" "$v1" "$vn" "$im"
printf '| pipeline, sample, peak memory MiB | %s | %s | %s | | |\n' "$(mib "$(peak pipe_v1)")" "$(mib "$(peak pipe_vn)")" \
  "$(mib "$(peak pipe_im)")"
pipeline_row "pipeline, many colours, 96 frames" "$m1" "$mn" "$mim"
printf '| pipeline, many colours, peak memory MiB | %s | %s | %s | | |\n' "$(mib "$(peak many_v1)")" \
  "$(mib "$(peak many_vn)")" "$(mib "$(peak many_im)")"
kernel_goal=yes
for line in "${kernels[@]}"; do
  split_kernel "$line"
  k=$(key "$name")
  a=$(net_ms "$(seconds "${k}_v1")" "$(seconds base_v1)")
  b=$(net_ms "$(seconds "${k}_vn")" "$(seconds base_vn)")
  c=$(net_ms "$(seconds "${k}_im")" "$(seconds base_im)")
  awk -v a="$a" -v c="$c" 'BEGIN {exit !(c >= 2 * a)}' || kernel_goal=no
  echo "| $name (${operation[*]}): ms per frame | $a | $b | $c | $(ratio "$c" "$a") | $(ratio "$c" "$b") |"
done
# Nanoseconds per pixel of the one-worker pipeline at 96 and 48 frames of 640 x 480 and at
# 96 frames of 320 x 240.
per_pixel() { awk -v s="$1" -v p="$2" 'BEGIN {printf "%.1f", s * 1e9 / p}'; }
p96=$(per_pixel "$v1" $((96 * 640 * 480))); p48=$(per_pixel "$(seconds pipe_48)" $((48 * 640 * 480)))
psmall=$(per_pixel "$(seconds pipe_small)" $((96 * 320 * 240)))
echo
echo "Cost per pixel, one worker: ${p96} ns at 96 frames of 640 x 480, ${p48} ns at 48 frames, ${psmall} ns at 96 frames of 320 x 240."
echo
echo "Decoded 24-bit frames: $(printf '%.1f' "$decoded") MiB; true-colour .anm job: $(printf '%.2f' "$tc") s," \
  "peak $(mib "$(peak pipe_tc)") MiB ($(mib "$(peak pipe_tc1)") MiB with 1 worker)."
# The least any build can hold at once: the host's source animation (the size of the .anm it
# converts to) beside every filtered frame at 24 bits, which the palette and the hand-over
# need together, plus the program itself.
"$program" convert "$work/in96.gif" "$work/source.anm"
source_mib=$(awk -v b="$(wc -c <"$work/source.anm")" 'BEGIN {printf "%.1f", b / 1048576}')
/usr/bin/time -f "%M" -o "$work/time" "$program" --version >/dev/null
program_mib=$(awk -v k="$(cat "$work/time")" 'BEGIN {printf "%.1f", k / 1024}')
echo "Held by any build at its peak: source animation $source_mib MiB + decoded frames $(printf '%.1f' "$decoded") MiB" \
  "+ the program $program_mib MiB = $(awk -v a="$source_mib" -v b="$decoded" -v c="$program_mib" 'BEGIN {printf "%.1f", a + b + c}') MiB," \
  "before one frame in flight per worker."
verdict() { awk -v v="$1" 'BEGIN {exit !v}' && echo holds || echo "does not hold"; }
echo
echo "Goals:"
# at_least LABEL FACTOR IMAGEMAGICK VORTICA: the goal, the ratio reached and whether it holds.
at_least() {
  echo "- $1 at least $2x ImageMagick ($(ratio "$3" "$4")): $(verdict "$(awk -v a="$3" -v b="$4" -v f="$2" 'BEGIN {print (a >= f * b)}')")"
}
# Every core: 4x ImageMagick a core (60x on 15 cores).
every=$((4 * cores))
at_least "pipeline on many colours with every worker" "$every" "$mim" "$mn"
at_least "pipeline on many colours with one worker" 12 "$mim" "$m1"
at_least "pipeline on the sample with every worker" "$every" "$im" "$vn"
at_least "pipeline on the sample with one worker" 12 "$im" "$v1"
echo "- peak memory at most 1.2 x decoded frames + 16 MiB: $(verdict "$(awk -v p="$(peak pipe_vn)" -v d="$decoded" 'BEGIN {print (p / 1024 <= 1.2 * d + 16)}')")"
echo "- true-colour .anm peak at most 1.3 x decoded frames: $(verdict "$(awk -v p="$(peak pipe_tc)" -v d="$decoded" 'BEGIN {print (p / 1024 <= 1.3 * d)}')")"
echo "- every kernel at least 2x ImageMagick per frame (1 worker, 1 thread): $([ "$kernel_goal" = yes ] && echo holds || echo "does not hold")"
echo "- cost linear in frames and pixels (per-pixel costs within 15%): $(verdict "$(awk -v a="$p96" -v b="$p48" -v c="$psmall" 'BEGIN {lo = a; hi = a; if (b < lo) lo = b; if (c < lo) lo = c; if (b > hi) hi = b; if (c > hi) hi = c; print (hi <= 1.15 * lo)}')")"
echo "- the same bytes from 1 worker and $cores (both pipelines): $([ "$same" = yes ] && echo holds || echo "does not hold")"

# --- GIF size (begin): the pipeline job's GIF beside gifsicle -O3 of the very same frames
# and ImageMagick's GIF of its pipeline, and whether gifsicle's shows the same frames.
ours=$(wc -c <"$work/v1.gif")
echo
if command -v gifsicle >/dev/null 2>&1; then
  gifsicle -O3 "$work/v1.gif" -o "$work/gifsicle.gif"
  optimised=$(wc -c <"$work/gifsicle.gif")
  frames() { "$magick" "$1" -coalesce rgba:- | md5sum | cut -d' ' -f1; }
  [ "$(frames "$work/v1.gif")" = "$(frames "$work/gifsicle.gif")" ] && shown=yes || shown=no
  echo "GIF of the pipeline job: vortica $ours bytes, gifsicle -O3 of the same frames $optimised bytes" \
    "($(awk -v a="$ours" -v b="$optimised" 'BEGIN {printf "%.3f", a / b}') x), ImageMagick $(wc -c <"$work/im.gif") bytes;" \
    "composed frames the same: $shown."
  echo "- GIF no larger than gifsicle -O3 of the same frames, the composed frames identical:" \
    "$(verdict "$(awk -v a="$ours" -v b="$optimised" -v s="$shown" 'BEGIN {print (a <= b && s == "yes")}')")"
else
  echo "GIF of the pipeline job: vortica $ours bytes, ImageMagick $(wc -c <"$work/im.gif") bytes; gifsicle is not" \
    "installed (bash tools/install-deps.sh installs it), so its size is not compared."
fi
# --- GIF size (end)

# --- Preview: what a repaint of the plug-in's preview asks of the engine, on one thread (the
# plug-in starts none), each effect against its goal.
echo
echo "Preview of a 640 x 480 frame, one thread (bench_preview_bench):"
out/native/bin/bench_preview_bench 2>/dev/null | sed -n '/^Goals (/,$p' | sed 1d

[ "$only" = imagemagick ] && exit 0
echo
bash bench/peers.sh --no-build --runs "$runs"
