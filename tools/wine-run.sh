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
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$WINEPREFIX"
# One wineboot per prefix; a lock keeps parallel runs from booting it twice, and no program
# runs before the boot's own session has ended. What starts under the lock must not hold it.
( flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    "$server" -w 9>&-
  fi
  # Wine's server quits as soon as its last program ends, and a program that starts at that
  # moment loses its connection ("recvmsg: Connection reset by peer"). Without a display, the
  # programs of a test suite or a build share one session that stays a while after the last
  # of them. It starts apart from the caller's output, so that CTest waits for the program
  # only. A session with a display ends with its program, as its display does.
  if [ -z "${DISPLAY:-}" ] && "$server" -p10 </dev/null >/dev/null 2>&1 9>&-; then
    "$loader" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$loader" "$@"
