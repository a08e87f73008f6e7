#!/usr/bin/env bash
# Builds the engine and runs what there is of the main job: for now, the engine's own tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
