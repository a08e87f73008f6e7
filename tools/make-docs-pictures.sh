#!/usr/bin/env bash
# Regenerates every picture of the README and docs/ with one command:
#   bash tools/make-docs-pictures.sh
# - docs/gallery/: frame 0 of the built-in sample before and after each of the twenty effects
#   (default settings) and one animated GIF, all made by the native vortica; docs/gallery.md
#   shows them;
# - docs/main-window.png: the main window in vxhost, and docs/vxhost-window.png: vxhost's own
#   window with a result playing (tools/screenshot-main-window.sh);
# - docs/screenshots/: the plug-in's windows under Xvfb and Wine (Wine's own frames, the
#   prefix's fonts), driven by the screenshot host; left as they are when the Windows build
#   has no DLL yet.
# Builds what it needs (native and, for the screenshots, mingw) first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh
command -v convert >/dev/null || { echo "needs ImageMagick (convert, import)"; exit 1; }
cmake --preset native >/dev/null && cmake --build out/native -j6 --target vortica make_help_document >/dev/null
vortica=$root/out/native/bin/vortica
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.ini"

gallery=docs/gallery
rm -rf "$gallery" && mkdir -p "$gallery"
"$vortica" sample "$work/sample.gif"
"$vortica" convert "$work/sample.gif" "$work/frame.png" >/dev/null
cp "$work/frame_000.png" "$gallery/before.png"
out/native/bin/make_help_document --names "$work/names.txt"
{
  echo "# Gallery"
  echo
  echo "Frame 0 of the built-in sample animation (\`vortica sample\`), before and after each effect"
  echo "with its default settings (\`vortica preview --effect NAME\`). Made by"
  echo "\`bash tools/make-docs-pictures.sh\`."
  echo
  echo "![Swirl over the whole sample, supercompressed](gallery/swirl.gif)"
  echo
  echo "| effect | before | after |"
  echo "|---|---|---|"
} > docs/gallery.md
while IFS= read -r name; do
  [ -n "$name" ] || continue
  file=$(echo "$name" | tr 'A-Z ' 'a-z-').png
  "$vortica" preview "$work/sample.gif" "$gallery/$file" --settings "$work/empty.ini" --effect "$name" --size 320x240
  echo "| $name | ![before](gallery/before.png) | ![$name](gallery/$file) |" >> docs/gallery.md
done < "$work/names.txt"
"$vortica" apply "$work/sample.gif" "$gallery/swirl.gif" --settings "$work/empty.ini" --effect Swirl --supercompress --quiet
echo "gallery: $(ls "$gallery" | wc -l) files in $gallery"

# Screenshots need the DLL and a host that loads it.
cmake --preset mingw >/dev/null && cmake --build out/mingw -j6 >/dev/null || true
shots=out/mingw/bin/vortica_screenshot_host.exe
if [ ! -f out/mingw/bin/VTXPLug1.dll ] || [ ! -f "$shots" ]; then
  echo "screenshots: skipped (no VTXPLug1.dll or screenshot host in out/mingw/bin yet)"
  exit 0
fi
bash tools/screenshots.sh "$work" docs/screenshots
# The README's pictures of the window in the real host program, and of that program's own.
bash tools/screenshot-main-window.sh docs/main-window.png
bash tools/screenshot-main-window.sh --host docs/vxhost-window.png
