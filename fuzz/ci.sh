#!/usr/bin/env bash
# The fuzz targets' short run for the test command: every target of fuzz/ for SECONDS each
# (default 20) under the address and undefined-behaviour sanitizers, from its corpus, the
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
for target in animation_fuzz anm_read_fuzz gif_read_fuzz png_read_fuzz document_fuzz settings_fuzz; do
  log=$logs/$target.log
  if bash fuzz/run.sh "$target" "$seconds" >"$log" 2>&1; then
    runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1)
    echo "fuzz $target: ${runs:-finished} (clean)"
  else
    echo "fuzz $target: FAILED (log: $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written|live blocks' "$log" | head -8 | sed 's/^/    /'
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
