#!/usr/bin/env bash
# Makes the pictures of the help document with vortica: frame 0 of the built-in sample, and
# frame 0 after each effect with its default settings (the user's settings file is not read).
#   make_help_pictures.sh OUTDIR NAMES.txt VORTICA [WORDS...]
# VORTICA and the words after it are the command that runs vortica (under Wine for a cross
# build). A picture that cannot be made is reported and left out; the script still succeeds,
# so that a build without PNG support still gets its help page.
set -u
out=$1 names=$2
shift 2
mkdir -p "$out"
rm -f "$out"/before.png "$out"/effect_*.png "$out"/frame_*.png
empty_settings="$out/empty.ini"
: > "$empty_settings"
"$@" sample "$out/sample.anm" || { echo "make_help_pictures: vortica cannot write the sample" >&2; exit 0; }
if "$@" convert "$out/sample.anm" "$out/frame.png" >/dev/null 2>&1 && [ -f "$out/frame_000.png" ]; then
  mv "$out/frame_000.png" "$out/before.png"
else
  echo "make_help_pictures: no before picture" >&2
fi
rm -f "$out"/frame_*.png
index=0
while IFS= read -r name || [ -n "$name" ]; do
  name=${name%$'\r'}
  [ -n "$name" ] || continue
  file=$(printf '%s/effect_%02d.png' "$out" "$index")
  "$@" preview "$out/sample.anm" "$file" --settings "$empty_settings" --effect "$name" --size 320x240 >/dev/null 2>&1 ||
    echo "make_help_pictures: no picture of $name" >&2
  index=$((index + 1))
done < "$names"
exit 0
