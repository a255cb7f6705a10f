#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [debug|release|asan|clang] [CTEST ARGS...]
# (e.g. -E '^e2e_' leaves out the window tests)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
[ $# -eq 0 ] || shift
bash scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" "$@"
