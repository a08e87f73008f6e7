#!/usr/bin/env bash
# vortica beside the tools people make GIFs with, side by side in one run, each job repeated
# (best run kept): ffmpeg (palettegen stats_mode=full + paletteuse, without dither and with
# Floyd-Steinberg, one thread) and gifsicle (-O3 --colors 256 of an unoptimised GIF, without
# and with dither) on 96 frames of 640 x 480 of three inputs: the built-in sample (a GIF),
# the many-colour frames of bench_many_colours and an ffmpeg testsrc2 clip (PNG sequences).
# vortica's job: no effect, adaptive palette, supercompression, GIF, on one worker and on
# min(6, cores) workers. Prints every figure with its goal and verdict: time against ffmpeg,
# re-encoding our own GIF against gifsicle -O3, scaling over the workers (with and without an
# effect), the look-ahead's share of the one-worker job (with perf, when it is installed),
# size and PSNR (ffmpeg's psnr filter) against ffmpeg and gifsicle, the same bytes for every
# worker count, and peak memory against what any build must hold.
#   bash bench/peers.sh [--no-build] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build=0 ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: bash bench/peers.sh [--no-build] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
if [ "$build" = 1 ]; then
  bash tools/install-deps.sh bench
  cmake --preset native >/dev/null
  cmake --build out/native -j6 >/dev/null
fi
program=$PWD/out/native/bin/vortica
cores=$(nproc)
workers=$((cores < 6 ? cores : 6))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$program" sample s.anm --size 640x480 --frames 96
"$program" convert s.anm sample.gif
"$OLDPWD/out/native/bin/bench_many_colours" many.anm 640x480 96
"$program" convert many.anm many.png 2>/dev/null
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 96 -start_number 0 clip_%03d.png
inputs=(sample many clip)
declare -A source=([sample]=sample.gif [many]=many_000.png [clip]=clip_000.png)
declare -A pattern=([sample]=sample.gif [many]=many_%03d.png [clip]=clip_%03d.png)
declare -A title=([sample]="the sample" [many]="many colours" [clip]="testsrc2 clip")
# ffmpeg's input options for an input: a PNG sequence numbered from 0.
ffmpeg_in() { case $1 in *%03d*) echo "-start_number 0 -i $1" ;; *) echo "-i $1" ;; esac; }
# gifsicle's input: every frame whole, each with its own colour table, nothing optimised.
for i in "${inputs[@]}"; do
  # shellcheck disable=SC2046
  ffmpeg -loglevel error $(ffmpeg_in "${pattern[$i]}") -filter_complex \
    "[0:v]split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none" \
    -gifflags -offsetting-transdiff "$i.unoptimised.gif"
done

# measure LABEL COMMAND...: appends "seconds peak-KiB" to LABEL.
measure() {
  local label=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o time "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}') $(cat time)" >>"$label.times"
}
seconds() { cut -d' ' -f1 "$1.times" | sort -n | head -1; }
peak() { cut -d' ' -f2 "$1.times" | sort -n | tail -1; }
noop=(--effect "HSB and Channels" --set Style010HSBEnable=0)
swirl=(--effect Swirl --set Style015Angle=2400)
job=(--quiet --custom-palette --supercompress)
# ffmpeg_job INPUT DITHER OUTPUT: the ffmpeg command line of the job, one thread.
ffmpeg_job() {
  # shellcheck disable=SC2046
  echo ffmpeg -loglevel error -threads 1 -filter_threads 1 -filter_complex_threads 1 $(ffmpeg_in "$1") -filter_complex \
    "[0:v]split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=$2" -y "$3"
}

for run in $(seq "$runs"); do
  echo "run $run of $runs" >&2
  for i in "${inputs[@]}"; do
    in=${source[$i]}
    measure "$i.v1" "$program" apply "$in" "$i.v1.gif" --jobs 1 "${job[@]}" "${noop[@]}"
    measure "$i.vw" "$program" apply "$in" "$i.vw.gif" --jobs "$workers" "${job[@]}" "${noop[@]}"
    measure "$i.d1" "$program" apply "$in" "$i.d1.gif" --jobs 1 "${job[@]}" "${noop[@]}" --dither
    measure "$i.n1" "$program" apply "$in" "$i.n1.gif" --jobs 1 "${job[@]}" "${noop[@]}" --dither \
      --dither-rounding nearest
    measure "$i.z1" "$program" apply "$in" "$i.z1.gif" --jobs 1 "${job[@]}" "${noop[@]}" --dither \
      --dither-rounding zero
    measure "$i.e1" "$program" apply "$in" "$i.e1.gif" --jobs 1 "${job[@]}" "${swirl[@]}"
    measure "$i.ew" "$program" apply "$in" "$i.ew.gif" --jobs "$workers" "${job[@]}" "${swirl[@]}"
    # shellcheck disable=SC2046
    measure "$i.f" $(ffmpeg_job "${pattern[$i]}" none "$i.f.gif")
    # shellcheck disable=SC2046
    measure "$i.fd" $(ffmpeg_job "${pattern[$i]}" floyd_steinberg "$i.fd.gif")
    measure "$i.g" gifsicle -O3 --colors 256 "$i.unoptimised.gif" -o "$i.g.gif"
    measure "$i.gd" gifsicle -O3 --colors 256 --dither "$i.unoptimised.gif" -o "$i.gd.gif"
    measure "$i.c1" "$program" convert "$i.v1.gif" "$i.c1.gif" --jobs 1
    measure "$i.o" gifsicle -O3 "$i.v1.gif" -o "$i.o.gif"
  done
done
# The same bytes from every worker count: one, min(6, cores) and every core.
for i in "${inputs[@]}"; do
  "$program" apply "${source[$i]}" "$i.vc.gif" --jobs "$cores" "${job[@]}" "${noop[@]}"
  "$program" apply "${source[$i]}" "$i.dw.gif" --jobs "$workers" "${job[@]}" "${noop[@]}" --dither
done

# PSNR of a GIF against its input, frame by frame in order (the frames' delays aside).
psnr() {
  # shellcheck disable=SC2046
  ffmpeg -hide_banner -i "$1" $(ffmpeg_in "$2") -lavfi \
    "[0:v]settb=1/25,setpts=N,format=rgb24[a];[1:v]settb=1/25,setpts=N,format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | sed 's/^inf$/99/' | awk '{printf "%.2f\n", $1}'
}
size() { wc -c <"$1"; }
x() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
holds() { awk "BEGIN {exit !($1)}" && echo holds || echo "does not hold"; }

echo
echo "Machine: $cores cores (scaling measured on $workers workers); $(ffmpeg -version | head -1 | cut -d' ' -f1-3);" \
  "$(gifsicle --version | head -1); best of $runs runs. Ratios are the peer's time over vortica's."
echo
echo "| input | vortica 1 worker s | $workers workers s | dither s | nearest s | ffmpeg s | ffmpeg dither s | gifsicle s | gifsicle dither s | 1 worker vs ffmpeg | dither vs ffmpeg dither | $workers workers vs 1 | Swirl: $workers vs 1 |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for i in "${inputs[@]}"; do
  printf '| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %s | %s | %s |\n' "${title[$i]}" \
    "$(seconds "$i.v1")" "$(seconds "$i.vw")" "$(seconds "$i.d1")" "$(seconds "$i.n1")" "$(seconds "$i.f")" \
    "$(seconds "$i.fd")" "$(seconds "$i.g")" "$(seconds "$i.gd")" "$(x "$(seconds "$i.f")" "$(seconds "$i.v1")")" \
    "$(x "$(seconds "$i.fd")" "$(seconds "$i.d1")")" "$(x "$(seconds "$i.v1")" "$(seconds "$i.vw")")" \
    "$(x "$(seconds "$i.e1")" "$(seconds "$i.ew")")"
done
echo
echo "| input | vortica bytes | PSNR dB | ffmpeg bytes | PSNR | gifsicle bytes | PSNR | dither: vortica | PSNR | nearest | PSNR | zero | PSNR | ffmpeg | PSNR | gifsicle | PSNR |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
declare -A db
for i in "${inputs[@]}"; do
  row="| ${title[$i]} |"
  for k in v1 f g d1 n1 z1 fd gd; do
    db[$i.$k]=$(psnr "$i.$k.gif" "${pattern[$i]}")
    row="$row $(size "$i.$k.gif") | ${db[$i.$k]} |"
  done
  echo "$row"
done
echo
echo "Re-encoding our own GIF (no dither), one worker, beside gifsicle -O3 of the same file:"
echo
echo "| input | vortica convert s | gifsicle -O3 s | ratio | vortica convert bytes | gifsicle -O3 bytes |"
echo "|---|---|---|---|---|---|"
for i in "${inputs[@]}"; do
  printf '| %s | %.2f | %.2f | %s | %s | %s |\n' "${title[$i]}" "$(seconds "$i.c1")" "$(seconds "$i.o")" \
    "$(x "$(seconds "$i.o")" "$(seconds "$i.c1")")" "$(size "$i.c1.gif")" "$(size "$i.o.gif")"
done

# The least a build holds at its peak: the source animation (as the .anm it converts to),
# every filtered frame at 24 bits and the program; a frame is 640 x 480 x 3 bytes.
/usr/bin/time -f "%M" -o time "$program" --version >/dev/null
program_kib=$(cat time)
frame_kib=900
echo
echo "| input | floor MiB | peak, 1 worker | peak, $workers workers | allowed, 1 worker | allowed, $workers workers |"
echo "|---|---|---|---|---|---|"
declare -A floor
for i in "${inputs[@]}"; do
  "$program" convert "${source[$i]}" "$i.source.anm" 2>/dev/null
  floor[$i]=$(awk -v s="$(size "$i.source.anm")" -v p="$program_kib" 'BEGIN {print s / 1024 + 96 * 900 + p}')
  awk -v f="${floor[$i]}" -v a="$(peak "$i.v1")" -v b="$(peak "$i.vw")" -v w="$workers" -v k=$frame_kib -v t="${title[$i]}" \
    'BEGIN {printf "| %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", t, f / 1024, a / 1024, b / 1024, (f + 1.5 * k) / 1024, (f + 1.5 * w * k) / 1024}'
done

# The look-ahead's share of the one-worker job on the clip, from a profile.
share="-"
if command -v perf >/dev/null 2>&1 && perf record -q -o perf.data "$program" apply clip_000.png p.gif --jobs 1 "${job[@]}" \
  "${noop[@]}" >/dev/null 2>&1; then
  share=$(perf report -i perf.data --no-children --stdio --sort symbol 2>/dev/null |
    awk '/Deepest/ {gsub("%", "", $1); s += $1} END {printf "%.1f", s}')
fi

echo
echo "Goals ($cores cores; scaling on $workers workers):"
for i in "${inputs[@]}"; do
  f=$(seconds "$i.f"); fd=$(seconds "$i.fd"); v=$(seconds "$i.v1"); d=$(seconds "$i.d1")
  echo "- one worker at least 1.5x faster than ffmpeg on ${title[$i]}: no dither $(x "$f" "$v")," \
    "dither $(x "$fd" "$d"): $(holds "$f >= 1.5 * $v && $fd >= 1.5 * $d")"
done
for i in "${inputs[@]}"; do
  echo "- vortica convert of our GIF on ${title[$i]} at least as fast as gifsicle -O3 ($(x "$(seconds "$i.o")" "$(seconds "$i.c1")"))" \
    "and no larger ($(size "$i.c1.gif") against $(size "$i.o.gif")):" \
    "$(holds "$(seconds "$i.o") >= $(seconds "$i.c1") && $(size "$i.c1.gif") <= $(size "$i.o.gif")")"
done
goal=$(awk -v w="$workers" 'BEGIN {print 0.8 * w}')
for i in "${inputs[@]}"; do
  a=$(x "$(seconds "$i.v1")" "$(seconds "$i.vw")"); b=$(x "$(seconds "$i.e1")" "$(seconds "$i.ew")")
  echo "- $workers workers at least ${goal}x one worker on ${title[$i]}: no effect $a, Swirl $b:" \
    "$(holds "${a%x} >= $goal && ${b%x} >= $goal")"
done
if [ "$share" = "-" ]; then
  echo "- the look-ahead at most 8 % of the one-worker job: not measured (perf is not installed or not allowed)"
else
  echo "- the look-ahead at most 8 % of the one-worker job (the clip, from a profile: $share %): $(holds "$share <= 8")"
fi
for i in "${inputs[@]}"; do
  echo "- no dither: no larger than ffmpeg on ${title[$i]} ($(size "$i.v1.gif") against $(size "$i.f.gif")), and than" \
    "gifsicle -O3 of our own ($(size "$i.o.gif")): $(holds "$(size "$i.v1.gif") <= $(size "$i.f.gif") && $(size "$i.v1.gif") <= $(size "$i.o.gif")")"
done
for r in n1:nearest z1:zero; do
  for i in many clip; do
    k=${r%%:*}
    echo "- dither rounding ${r#*:} within 0.5 dB of ffmpeg's Floyd-Steinberg on ${title[$i]} (${db[$i.$k]} against" \
      "${db[$i.fd]} dB) at no larger size ($(size "$i.$k.gif") against $(size "$i.fd.gif")):" \
      "$(holds "${db[$i.$k]} >= ${db[$i.fd]} - 0.5 && $(size "$i.$k.gif") <= $(size "$i.fd.gif")")"
  done
done
same=yes
for i in "${inputs[@]}"; do
  cmp -s "$i.v1.gif" "$i.vw.gif" && cmp -s "$i.v1.gif" "$i.vc.gif" && cmp -s "$i.d1.gif" "$i.dw.gif" &&
    cmp -s "$i.e1.gif" "$i.ew.gif" || same=no
done
echo "- the same bytes from 1, $workers and $cores workers (every input; no dither, dither, Swirl): $([ $same = yes ] && echo holds || echo "does not hold")"
for i in "${inputs[@]}"; do
  echo "- peak memory on ${title[$i]} at most the floor plus one and a half frames a worker: $(holds \
    "$(peak "$i.v1") <= ${floor[$i]} + 1.5 * $frame_kib && $(peak "$i.vw") <= ${floor[$i]} + 1.5 * $workers * $frame_kib")"
done
