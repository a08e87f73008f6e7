#!/usr/bin/env bash
# Builds and runs every test suite: native, native with sanitizers, and the Windows build
# under Wine; then checks that the Windows build gives the native build's bytes. Installs
# what is missing first. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh || exit 1
failed=()
for preset in native native-asan mingw; do
  echo "=== $preset"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" && ctest --preset "$preset"; then
    echo "=== $preset: passed"
  else
    echo "=== $preset: FAILED"
    failed+=("$preset")
  fi
done
echo "=== same bytes on Windows"
if [[ " ${failed[*]} " == *" native "* || " ${failed[*]} " == *" mingw "* ]]; then
  echo "=== skipped: a build it needs failed"
elif bash tools/check-windows-bytes.sh; then
  echo "=== same bytes on Windows: passed"
else
  echo "=== same bytes on Windows: FAILED"
  failed+=("windows-bytes")
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
