#!/usr/bin/env bash
# Screenshots of the plug-in's windows under Wine on a virtual display, with Wine's own window
# frames and the prefix's fonts (the prefix of tools/run-windows-test.sh):
#   screenshots.sh WORK OUTDIR     (needs out/mingw built: the DLL and the screenshot host)
# Writes OUTDIR/main-look-0.png (look 0, the sample loaded, the preview showing),
# main-look-1/2/3.png, about.png and open-save-menu.png.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$1 out=$2
host=out/mingw/bin/vortica_screenshot_host.exe
mkdir -p "$out"
export WINEPREFIX="$PWD/out/mingw/wineprefix-windows" WINEDEBUG=-all
# A first short run prepares the prefix (fonts, frames drawn by Wine).
bash tools/run-windows-test.sh "$host" 0 main 1 >/dev/null
shot() {
  local look=$1 what=$2 name=$3
  rm -f "$work/ready.txt" "$work/screen.png"
  xvfb-run -a -s "-screen 0 1024x720x24" bash -c '
    tools/wine-run.sh "$0" "$1" "$2" 8 > "$3/ready.txt" &
    program=$!
    for _ in $(seq 150); do grep -q ready "$3/ready.txt" 2>/dev/null && break; sleep 0.2; done
    sleep 1.5
    import -window root "$3/screen.png"
    wait $program || true
    wineserver -w' "$host" "$look" "$what" "$work"
  [ -f "$work/screen.png" ] || { echo "screenshots: no picture for $name"; return 1; }
  # The desktop is black: trim it away.
  convert "$work/screen.png" -bordercolor black -border 1 -trim +repage "$out/$name.png"
  echo "screenshots: $out/$name.png ($(identify -format '%wx%h' "$out/$name.png"))"
}
for look in 0 1 2 3; do shot "$look" main "main-look-$look"; done
shot 1 about about
shot 1 menu open-save-menu
