#!/usr/bin/env bash
# Tries the plug-in on Linux: builds the Windows preset when needed and runs vxhost.exe under
# Wine, beside the freshly built VTXPLug1.dll, in a Wine prefix of its own (out/mingw/
# wineprefix-vxhost, where the plug-in also keeps its settings).
#   bash tools/run-vxhost.sh [INPUT [OUTPUT]] [vxhost options...]
# INPUT defaults to the built-in sample animation, OUTPUT to output/vxhost-result.gif (what
# Save result as suggests in vxhost's window; with --press, where every build is written). With
# no display (DISPLAY unset) the window opens on a virtual one, where only vxhost's --press
# automation can work it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
if [ ! -x out/mingw/bin/vxhost.exe ] || [ ! -f out/mingw/bin/VTXPLug1.dll ] || [ ! -x out/native/bin/vortica ]; then
  cmake --preset mingw >/dev/null && cmake --build out/mingw -j6 --target vxhost VTXPLug1 >/dev/null
  cmake --preset native >/dev/null && cmake --build out/native -j6 --target vortica >/dev/null
fi
mkdir -p output
args=("$@")
if [ ${#args[@]} -eq 0 ] || [[ "${args[0]}" == --* ]]; then
  out/native/bin/vortica sample output/vxhost-sample.gif >/dev/null
  args=(output/vxhost-sample.gif output/vxhost-result.gif "${args[@]}")
elif [ ${#args[@]} -eq 1 ] || [[ "${args[1]}" == --* ]]; then
  args=("${args[0]}" output/vxhost-result.gif "${args[@]:1}")
fi
export VORTICA_WINDOWS_PREFIX="$PWD/out/mingw/wineprefix-vxhost"
if [ -z "${DISPLAY:-}" ]; then
  exec bash tools/run-windows-test.sh out/mingw/bin/vxhost.exe "${args[@]}"
fi
# The prefix is made once (fonts, window frames), then the window opens on this display.
[ -f "$VORTICA_WINDOWS_PREFIX/.vortica-ready" ] ||
  bash tools/run-windows-test.sh out/mingw/bin/vxhost.exe --help >/dev/null
WINEPREFIX="$VORTICA_WINDOWS_PREFIX" exec tools/wine-run.sh out/mingw/bin/vxhost.exe "${args[@]}"
