#!/usr/bin/env bash
# Pictures of the windows of vxhost, taken on a virtual display with the built-in sample:
#   bash tools/screenshot-main-window.sh [PICTURE.png [KEY=VALUE...]]
#       the plug-in's main window, the sample selected and the preview showing
#       (docs/main-window.png by default);
#   bash tools/screenshot-main-window.sh --host [PICTURE.png [KEY=VALUE...]]
#       vxhost's own window after Run plug-in and Build, source and result playing
#       (docs/vxhost-window.png by default).
# The settings given (by default Swirl, MainEffect=17, at Style015Angle=2600) go into the
# plug-in's settings file first. vxhost says where its window is and the screen is cut to it.
# Needs out/native and out/mingw built.
set -euo pipefail
cd "$(dirname "$0")/.."
window=plugin
if [ "${1:-}" = --host ]; then window=host; shift; fi
if [ $window = host ]; then picture=${1:-docs/vxhost-window.png}; else picture=${1:-docs/main-window.png}; fi
shift $(($# > 0 ? 1 : 0))
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(MainEffect=17 Style015Angle=2600)
work=$(mktemp -d /tmp/vortica-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
out/native/bin/vortica sample "$work/sample.gif" >/dev/null
export VORTICA_WINDOWS_PREFIX="$PWD/out/mingw/wineprefix-screenshot"
# The first run makes the prefix and its user's folders; the settings go into its profile.
bash tools/run-windows-test.sh out/mingw/bin/vxhost.exe --help >/dev/null
profile="$VORTICA_WINDOWS_PREFIX/drive_c/users/$(id -un)/AppData/Roaming/Orvelle"
mkdir -p "$profile"
printf '%s\r\n' "ReloadPreviousSession=0" "${settings[@]}" > "$profile/vtxplug1.ini"
rm -f "$profile/vxhost.ini"
if [ $window = host ]; then
  # vxhost's window runs the plug-in at once and builds; the picture is taken mid-play.
  arguments=("$work/sample.gif" --window --run --press 1 --exit-after 90)
  ready="plug-in built"
  where="window ready at"
  settle=1.3
else
  arguments=("$work/sample.gif" "$work/out.anm" --quiet --exit-after 60)
  ready="ready"
  where="ready, main window at"
  settle=2
fi
# Inside the virtual display: start vxhost, wait for its line, let it paint, take the
# screen, then end vxhost (by its process id).
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  work="$1" ready="$2" settle="$3"; shift 3
  log="$work/vxhost.log"
  WINEPREFIX="$VORTICA_WINDOWS_PREFIX" tools/wine-run.sh out/mingw/bin/vxhost.exe "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do grep -q "$ready" "$log" && break; sleep 0.1; done
  sleep "$settle"
  import -window root "$work/screen.png"
  kill "$pid" 2>/dev/null || true
  WINEPREFIX="$VORTICA_WINDOWS_PREFIX" wineserver -k || true
  WINEPREFIX="$VORTICA_WINDOWS_PREFIX" wineserver -w
  cat "$log"
' _ "$work" "$ready" "$settle" "${arguments[@]}" > "$work/out.txt" || true
grep -q "$ready" "$work/out.txt" || { cat "$work/out.txt" >&2; echo "vxhost never said: $ready" >&2; exit 1; }
geometry=$(sed -n "s/.*$where \([-0-9]*\),\([-0-9]*\) size \([0-9]*\)x\([0-9]*\).*/\3x\4+\1+\2/p" "$work/out.txt" | head -1)
[ -n "$geometry" ] || { echo "vxhost never said where its window is" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
convert "$work/screen.png" -crop "$geometry" +repage "$picture"
rm -f "$profile/vtxplug1.ini" "$profile/vxhost.ini"
echo "wrote $picture ($geometry of the screen)"
