#!/usr/bin/env bash
# End-to-end: the title's demo plays the best run kept on the board. A data folder with one board
# entry and its kept run (the guard replay from the splash); the title left alone for 20 s plays
# that run under a "DEMO" banner, as a watched replay; a key goes back to the title, and the
# store and the board are as they were. Without a kept run the autopilot plays the demo.
# Usage: demo.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/demo
mkdir -p "$out"
rm -f "$out"/*.png
src=$(cd "$(dirname "$0")/../.." && pwd)
for t in Xvfb xdotool import; do
  command -v $t >/dev/null || { echo "e2e demo: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
fail=0
say() { echo "e2e demo: $*"; }
bad() { say "$*"; fail=1; }

# The board holds one entry, and its run is kept.
entry='{"name": "Ada", "score": 224, "date": "2027-01-02"}'
mkdir -p "$data/with/replays" "$data/without"
printf '{"sv_best_scores": [%s]}\n' "$entry" >"$data/with/leaderboard.json"
printf '{"next": 2, "runs": [{"file": "run-1.svr", "board": "sv_best_scores", "entries": [%s]}]}\n' \
  "$entry" >"$data/with/replays/index.json"
cp "$src/tests/replays/splash_board.svr" "$data/with/replays/run-1.svr"
printf '{"TopScore": 224, "UserWatchedGASCRN": 1}\n' >"$data/with/prefs.json"
cp "$data/with/prefs.json" "$data/prefs.before"

# Runs the game from the title on a data folder and leaves it alone until the demo has begun.
idle_until_demo() {  # folder, what the log says when the demo starts
  local log="$data/$1/star-volley.log"
  "$bin" --data-dir "$data/$1" --scene Title_New_Grn --software >"$out/$1.out" 2>&1 &
  gp=$!
  wait_window || { bad "$1: no window appeared"; return 1; }
  for _ in $(seq 1 60); do
    grep -q "$2" "$log" 2>/dev/null && return 0
    sleep 0.5
  done
  bad "$1: 30 s on the title and the log never said '$2'"
  return 1
}
stop_game() {
  kill "$gp" 2>/dev/null
  wait "$gp" 2>/dev/null
  gp=""
}

if idle_until_demo with "replay: the demo plays a run from"; then
  sleep 2
  import -window "$win" "$out/demo.png" 2>/dev/null || import -window root "$out/demo.png"
  xdotool key --window "$win" --clearmodifiers 2
  sleep 1.5
  grep -q "replay: stopped" "$data/with/star-volley.log" \
    || bad "a key (even a speed key) did not stop the demo"
  import -window "$win" "$out/title_after.png" 2>/dev/null || true
  grep -q "speed x" "$data/with/star-volley.log" && bad "the demo took a speed key"
  stop_game
  sleep 0.5
  cmp -s "$data/prefs.before" "$data/with/prefs.json" \
    || bad "the demo changed the store: $(cat "$data/with/prefs.json")"
  grep -q '"Ada"' "$data/with/leaderboard.json" || bad "the board lost its entry"
  [ "$(grep -c '"score"' "$data/with/leaderboard.json")" -eq 1 ] || bad "the demo added to the board"
fi

# No kept run: the autopilot plays, in Stage 1.
printf '{"UserWatchedGASCRN": 1}\n' >"$data/without/prefs.json"
"$bin" --data-dir "$data/without" --scene Title_New_Grn --software --trace-input >"$out/without.out" 2>&1 &
gp=$!
if wait_window; then
  for _ in $(seq 1 60); do
    grep -q "scene: Stage1" "$data/without/star-volley.log" 2>/dev/null && break
    sleep 0.5
  done
  grep -q "scene: Stage1" "$data/without/star-volley.log" || bad "no kept run: the autopilot's demo did not start"
  grep -q "replay: the demo plays" "$data/without/star-volley.log" && bad "no kept run, yet a replay played"
else
  bad "without: no window appeared"
fi
stop_game

if [ $fail -ne 0 ]; then
  say "FAILED (screenshots in $out)"
  exit 1
fi
say "all checks passed (screenshots in $out)"
