#!/usr/bin/env bash
# Records the runs of tests/replays/ again: 40 s of the autopilot on each stage, from a fixed
# seed. Run it when a change is meant to alter play (the replay check of the test suite then
# fails on the old recordings), and commit the new files with the change.
# Usage: scripts/record-replays.sh [PATH/TO/star-volley]
set -eu
cd "$(dirname "$0")/.."
bin=${1:-./build/release/star-volley}
[ -x "$bin" ] || { echo "record-replays: build first (no $bin)"; exit 1; }
for n in 1 2 3 4 5 6; do
  # A later stage on its own carries a run on with lives to spare (--lives).
  "$bin" --headless --scene "Stage$n" --autoplay --seed "$n" --frames 2400 --lives 4 \
    --record "tests/replays/stage$n.svr" >/dev/null 2>&1
  "$bin" --headless --replay "tests/replays/stage$n.svr" --verify
done
