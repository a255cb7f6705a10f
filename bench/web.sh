#!/usr/bin/env bash
# The web build's figures (bench/web.js), what a world board upload costs the page's frames
# (bench/web_board.js), and the headless simulation's speed in Node beside the native one: 10
# minutes of Stage 1 with the autopilot. Builds first with scripts/web.sh.
#   bench/web.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web.sh >/dev/null
cmake --build --preset release --target star-volley >/dev/null
export NODE_PATH="$(pwd)/build/web-deps/driver/node_modules"
node bench/web.js build/web "${1:-60}"
cmake --build --preset release --target star-volley-board >/dev/null
node bench/web_board.js build/web build/release/star-volley-board 3
frames=36000
run() {  # label, command...
  local label=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  "$@" --headless --scene Stage1 --autoplay --seed 7 --frames $frames >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$label: $frames game frames in $(echo "$t1 - $t0" | bc) s ($(echo "$frames / ($t1 - $t0)" | bc) a second)"
}
run "headless, native" ./build/release/star-volley
run "headless, wasm in node $(node --version)" node --no-experimental-fetch build/web/star-volley-node.js
