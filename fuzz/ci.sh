#!/usr/bin/env bash
# The fuzz targets' short run for the test command: every target of fuzz/, all at once, for
# SECONDS (default 20) under the address and undefined-behaviour sanitizers, from its corpus, the
# program's own files and the crafted inputs that once got a reader wrong (fuzz/run.sh, which
# also keeps the long runs). Prints each target's runs; exits non-zero when any target fails
# to build or finds a crash, a leak or a timeout (its log and the input are named).
#   bash fuzz/ci.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
logs=out/fuzz/ci
mkdir -p "$logs"
failed=()
targets=(animation_fuzz anm_read_fuzz gif_read_fuzz png_read_fuzz document_fuzz settings_fuzz)
# Side by side: each target is one process.
pids=()
for target in "${targets[@]}"; do
  bash fuzz/run.sh "$target" "$seconds" >"$logs/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  target=${targets[$i]} log=$logs/${targets[$i]}.log
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1)
    echo "fuzz $target: ${runs:-finished} (clean)"
  else
    echo "fuzz $target: FAILED (log: $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|live blocks|Text file busy' "$log" | head -8 | sed 's/^/    /'
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
