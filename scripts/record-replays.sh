#!/usr/bin/env bash
# Records the runs of tests/replays/ again: 40 s of the autopilot on each stage, from a fixed
# seed, and a run played from the splash (signed in to the board, through the title) that makes
# the board: its game over opens the name entry. Run it when a change is meant to alter play (the replay check of the test suite then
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

# From the splash: PLAY on the title, then fire every 18 frames until the game over.
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  echo "900 button BtnPlay press"
  echo "901 button BtnPlay release"
  for ((f = 920; f < 8000; f += 18)); do echo "$f press space"; done
} >"$script"
"$bin" --headless --scene Splash --seed 1 --frames 8000 --input "$script" \
  --record tests/replays/splash_board.svr >/dev/null 2>&1
"$bin" --headless --replay tests/replays/splash_board.svr --verify
