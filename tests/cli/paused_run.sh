#!/usr/bin/env bash
# A headless run decides nothing by the wall clock: the same seeded run, once straight and once
# with the process stopped for 31 s midway, dumps the same frames. The run plays Stage 1 to a
# game over (an ad), plays again and loses again 53 s of game time later (a second ad, well
# past the 30 s cool-down in game time, but a fraction of a second of real time).
# Usage: paused_run.sh PATH/TO/star-volley
set -u
bin=${1:?path to star-volley}
work=$(mktemp -d)
gp=""
trap '[ -n "$gp" ] && kill -CONT $gp 2>/dev/null; rm -rf "$work"' EXIT
echo "3200 press return" >"$work/input.txt"
at=$(seq -s, 2900 100 6300)
run() {
  exec "$bin" --headless --scene Stage1 --frames 6400 --seed 5 --input "$work/input.txt" \
    --dump-at "$at" --dump "$1" >"$1.log" 2>&1
}
(run "$work/straight.jsonl") || { echo "paused_run: the straight run failed"; cat "$work/straight.jsonl.log"; exit 1; }
[ "$(wc -l <"$work/straight.jsonl")" -eq 35 ] || { echo "paused_run: expected 35 dumps"; exit 1; }

# Stop the second run once it has written its first dumps (after the first ad) and long before
# the second game over. The whole run may take less than a tenth of a second, so try again
# when it got past that point before the stop landed.
stopped=0
for _ in $(seq 1 30); do
  rm -f "$work/paused.jsonl"
  run "$work/paused.jsonl" &
  gp=$!
  while kill -0 $gp 2>/dev/null; do
    n=0
    [ -e "$work/paused.jsonl" ] && n=$(wc -l <"$work/paused.jsonl")
    if [ "$n" -ge 2 ]; then
      kill -STOP $gp 2>/dev/null
      n=$(wc -l <"$work/paused.jsonl")
      echo "paused_run: stopped at dump $n"
      [ "$n" -lt 20 ] && stopped=1
      break
    fi
  done
  if [ $stopped = 1 ]; then
    sleep 31
    kill -CONT $gp
  else
    kill -CONT $gp 2>/dev/null
  fi
  wait $gp || { echo "paused_run: the paused run failed"; cat "$work/paused.jsonl.log"; exit 1; }
  gp=""
  [ $stopped = 1 ] && break
done
[ $stopped = 1 ] || { echo "paused_run: could not stop the run midway"; exit 1; }
if ! cmp -s "$work/straight.jsonl" "$work/paused.jsonl"; then
  echo "paused_run: the run stopped for 31 s dumps differently:"
  cmp "$work/straight.jsonl" "$work/paused.jsonl"
  exit 1
fi
echo "paused_run: same dumps with and without a 31 s stop"
