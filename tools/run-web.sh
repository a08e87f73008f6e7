#!/usr/bin/env bash
# The browser playground: builds the WebAssembly engine and the page (preset wasm) and serves
# them on 127.0.0.1, printing the address.
#   bash tools/run-web.sh [PORT]        (default 8080; 0 picks a free port)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null
exec node web/serve.mjs out/wasm/web "${1:-8080}"
