#!/usr/bin/env bash
# Builds and runs every test suite: native, native with sanitizers, and the Windows build
# under Wine; then checks that the Windows build gives the native build's bytes; the
# WebAssembly build's playground in headless Chromium, compared with the native program; a
# short round of every fuzz target under the sanitizers; last, the release artifacts are
# written from those builds, unpacked and used.
# Installs what is missing first. The native build comes first (the others compare with it);
# then the other suites run side by side, each logging to out/test-logs/SUITE.log, which is
# printed when the suite fails. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh || exit 1
logs=out/test-logs
mkdir -p "$logs"
failed=()

preset_suite() {  # configure, build and test one preset
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" && ctest --preset "$1"
}
windows_suite() {
  preset_suite mingw || return 1
  echo "=== same bytes on Windows"
  bash tools/check-windows-bytes.sh
}
wasm_suite() {
  (cd web/tests && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund; }) &&
    preset_suite wasm
}

echo "=== native"
if preset_suite native; then
  echo "=== native: passed"
else
  echo "=== native: FAILED"
  echo "Failed suites: native (the others compare with it)"
  exit 1
fi

declare -A pids=()
start() {  # start a suite in the background: NAME FUNCTION [ARGS]
  local name=$1; shift
  echo "=== $name: started (log in $logs/$name.log)"
  ("$@") >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
}
start native-asan preset_suite native-asan
start windows windows_suite
start wasm wasm_suite
start fuzz bash fuzz/ci.sh
for name in native-asan windows wasm fuzz; do
  if wait "${pids[$name]}"; then
    summary=$(grep -Eo '[0-9]+% tests passed.*' "$logs/$name.log" | tail -1)
    echo "=== $name: passed (${summary:-$(tail -n 1 "$logs/$name.log")})"
  else
    echo "=== $name: FAILED; its log follows"
    tail -n 150 "$logs/$name.log"
    failed+=("$name")
  fi
done

echo "=== release artifacts: packaged, unpacked and used"
if [[ " ${failed[*]} " == *" windows "* || " ${failed[*]} " == *" wasm "* ]]; then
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
