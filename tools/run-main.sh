#!/usr/bin/env bash
# The main job: builds the engine and the vortica host, then runs the default effect over an
# animation (the built-in sample when none is given) and writes the result into output/.
#   bash tools/run-main.sh [INPUT.gif|.png|.anm] [vortica apply options...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
mkdir -p output
input=(--sample)
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then input=("$1"); shift; fi
out/native/bin/vortica apply "${input[@]}" output/vortica-result.gif "$@"
echo "The result is in $(pwd)/output/vortica-result.gif"
