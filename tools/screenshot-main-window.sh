#!/usr/bin/env bash
# A picture of the plug-in's main window with the built-in sample loaded and the preview
# showing, taken on a virtual display: vxhost selects the sample, says where the window is,
# and the screen is cut to the window.
#   bash tools/screenshot-main-window.sh [PICTURE.png [KEY=VALUE...]]
# The settings given (by default Swirl, MainEffect=17, at Style015Angle=2600) go into the
# plug-in's settings file first; the picture is docs/main-window.png by default.
# Needs out/native and out/mingw built.
set -euo pipefail
cd "$(dirname "$0")/.."
picture=${1:-docs/main-window.png}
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
# Inside the virtual display: start vxhost, wait for its "ready" line, let the preview paint,
# take the screen, then end vxhost (by its process id).
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  log="$1/vxhost.log"
  WINEPREFIX="$VORTICA_WINDOWS_PREFIX" tools/wine-run.sh out/mingw/bin/vxhost.exe "$1/sample.gif" "$1/out.anm" \
    --quiet --exit-after 60 >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do grep -q "ready" "$log" && break; sleep 0.1; done
  sleep 2
  import -window root "$1/screen.png"
  kill "$pid" 2>/dev/null || true
  WINEPREFIX="$VORTICA_WINDOWS_PREFIX" wineserver -w
  cat "$log"
' _ "$work" | tee "$work/out.txt" | grep -v "^vxhost: ready" || true
geometry=$(sed -n 's/.*main window at \([-0-9]*\),\([-0-9]*\) size \([0-9]*\)x\([0-9]*\).*/\3x\4+\1+\2/p' "$work/out.txt")
[ -n "$geometry" ] || { echo "vxhost never said where its window is" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
convert "$work/screen.png" -crop "$geometry" +repage "$picture"
rm -f "$profile/vtxplug1.ini"
echo "wrote $picture ($geometry of the screen)"
