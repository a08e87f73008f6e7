#!/usr/bin/env bash
# Builds and runs every test suite: native, native with sanitizers, and the Windows build
# under Wine; then checks that the Windows build gives the native build's bytes; then the
# WebAssembly build's playground in headless Chromium, compared with the native program; last,
# the release artifacts are written from those builds, unpacked and used.
# Installs what is missing first. Exits non-zero when anything fails.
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
echo "=== fuzz: every fuzz target briefly under the sanitizers"
if [[ " ${failed[*]} " == *" native "* ]]; then
  echo "=== skipped: the native build that writes its seeds failed"
elif bash fuzz/ci.sh; then
  echo "=== fuzz: passed"
else
  echo "=== fuzz: FAILED"
  failed+=("fuzz")
fi
echo "=== wasm: the playground in headless Chromium"
if [[ " ${failed[*]} " == *" native "* ]]; then
  echo "=== skipped: the native build it compares with failed"
elif (cd web/tests && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund; }) &&
     cmake --preset wasm >/dev/null && cmake --build --preset wasm && ctest --preset wasm; then
  echo "=== wasm: passed"
else
  echo "=== wasm: FAILED"
  failed+=("wasm")
fi
echo "=== release artifacts: packaged, unpacked and used"
if [[ " ${failed[*]} " == *" native "* || " ${failed[*]} " == *" mingw "* || " ${failed[*]} " == *" wasm "* ]]; then
  echo "=== skipped: a build it packages failed"
elif bash tools/release.sh --no-build; then
  echo "=== release artifacts: passed"
else
  echo "=== release artifacts: FAILED"
  failed+=("release")
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
