#!/usr/bin/env bash
# Runs a Windows program that opens windows: under Wine, on a virtual X display, in a prefix
# of its own beside the build's (so no session without a display is ever joined). The prefix
# gets Wine's own fonts and window frames drawn by Wine, as screenshots need them.
#   run-windows-test.sh PROGRAM [ARGUMENTS...]   (the build's bin/ folder holds PROGRAM)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"; shift
build="$(cd "$(dirname "$program")/.." && pwd)"
export WINEPREFIX="${VORTICA_WINDOWS_PREFIX:-$build/wineprefix-windows}"
export WINEDEBUG=-all
screen="${VORTICA_SCREEN:-1280x1024x24}"
if [ ! -f "$WINEPREFIX/.vortica-ready" ]; then
  mkdir -p "$WINEPREFIX"
  xvfb-run -a -s "-screen 0 $screen" bash -c '
    "$0" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
    wineserver -w' "$here/wine-run.sh"
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
  touch "$WINEPREFIX/.vortica-ready"
fi
status=0
xvfb-run -a -s "-screen 0 $screen" bash -c '"$0" "$@"; status=$?; wineserver -w; exit $status' \
  "$here/wine-run.sh" "$program" "$@" || status=$?
exit $status
