#!/usr/bin/env bash
# Runs one Windows program under Wine with the build's private prefix and no debug noise.
# The prefix lives in the build folder (VORTICA_WINEPREFIX, set by CTest), so tests never
# touch the user's own.
set -e
: "${WINEPREFIX:=${VORTICA_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64
elif command -v wine64 >/dev/null; then loader=wine64
else loader=wine; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One wineboot per prefix; a lock keeps parallel tests from booting it twice.
  ( flock 9; [ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i >/dev/null 2>&1 || true ) 9>"$WINEPREFIX.lock"
fi
exec "$loader" "$@"
