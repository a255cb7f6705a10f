#!/usr/bin/env bash
# Builds the game and starts it in a window. Extra arguments go to the game (e.g. --autoplay).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target star-volley
exec ./build/release/star-volley "$@"
