#!/usr/bin/env bash
# End-to-end: the game and the real star-volley-board on 127.0.0.1 (SQLite, or the PostgreSQL of
# SV_TEST_PG when pg_cluster.sh runs this). A headless run of the board is sent and verified; a
# run too long for the time it took is refused, its reason on the game-over panel; the WORLD tab
# shows the board and WATCH plays a run from it; a run played in a window reaches the board; the
# server stopped during play leaves the run in the outbox, and it goes up after a restart of the
# game once the server is back; NEVER sends nothing at all. Screenshots go to OUTDIR/world_board.
# Usage: world_board.sh PATH/TO/star-volley PATH/TO/star-volley-board [OUTDIR]
# SV_WB_HEADLESS_ONLY=1 runs the headless parts alone (no window).
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
board=${2:?path to star-volley-board}
out=${3:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/world_board${SV_TEST_PG:+_postgresql}
mkdir -p "$out"
rm -f "$out"/*.png
headless_only=${SV_WB_HEADLESS_ONLY:-0}
for t in curl python3; do
  command -v $t >/dev/null || { echo "e2e world board: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
if [ "$headless_only" != 1 ]; then
  for t in Xvfb xdotool import; do
    command -v $t >/dev/null || { echo "e2e world board: $t missing (scripts/deps.sh installs it)"; exit 1; }
  done
fi
tmp=$(mktemp -d)
sp="" gp="" xp=""
# Closes the game as a window manager would (a second time when the first only ended a replay).
stop_game() {
  [ -n "$gp" ] || return 0
  kill "$gp" 2>/dev/null
  for i in $(seq 1 50); do
    kill -0 "$gp" 2>/dev/null || break
    [ "$i" = 20 ] && kill "$gp" 2>/dev/null
    sleep 0.1
  done
  kill -9 "$gp" 2>/dev/null
  wait "$gp" 2>/dev/null
  gp=""
}
stop_server() { [ -n "$sp" ] && { kill "$sp" 2>/dev/null; wait "$sp" 2>/dev/null; sp=""; }; }
trap 'stop_game; stop_server; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$tmp"' EXIT
say() { echo "e2e world board: $*"; }
fail=0
bad() { say "FAIL: $*"; fail=1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
db=${SV_TEST_PG:-sqlite:$tmp/board.db}
start_server() {
  "$board" serve --db "$db" --listen "127.0.0.1:$port" --content "$(pwd)/content" --verifiers 1 \
    >>"$out/server.log" 2>&1 &
  sp=$!
  for _ in $(seq 1 100); do
    curl -sf "$url/healthz" >/dev/null 2>&1 && return 0
    kill -0 "$sp" 2>/dev/null || break
    sleep 0.1
  done
  say "the board server did not start:"; tail -5 "$out/server.log"; exit 1
}
# Every request the server answered, but the test's own looks at it.
requests() {
  curl -s "$url/metrics" | awk '/^svboard_requests_total/ && !/route="(metrics|healthz)"/ {n += $2}
    END {print n + 0}'
}
status_of() { curl -s "$url/api/v1/runs/$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["status"])'; }
# Waits for a run's status (up to 30 s).
wait_status() {
  for _ in $(seq 1 150); do
    [ "$(status_of "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.2
  done
  bad "run $1 is $(status_of "$1" 2>/dev/null), not $2"
}
settings() {  # folder, JSON
  mkdir -p "$1"
  echo "$2" >"$1/settings.json"
}
start_server

# 1. A headless run of the board: its id and seed from the server, sent and verified.
fire="$tmp/fire.txt"
for ((f = 20; f < 4000; f += 18)); do echo "$f press space"; done >"$fire"
d1="$tmp/ada"
settings "$d1" '{"playerName": "Ada"}'
line=$("$bin" --headless --scene Stage1 --frames 600 --input "$fire" --data-dir "$d1" \
  --world-board "$url" --world-wait 30 2>>"$out/game.log" | grep '^world board:')
say "$line"
run1=$(sed -n 's/.*(run \([0-9a-f]\{32\}\)).*/\1/p' <<<"$line")
grep -q "Verified: #1 of 1 this version" <<<"$line" || bad "the headless run was not verified"
[ -n "$run1" ] && wait_status "$run1" verified
[ "$(stat -c %a "$d1/identity.key" 2>/dev/null)" = 600 ] || bad "identity.key is not mode 0600"
[ -z "$(ls -A "$d1/outbox" 2>/dev/null)" ] || bad "the outbox is not empty after the answer"
grep -q "$(cut -c1-20 "$d1/identity.key")" "$d1/star-volley.log" && bad "the key is in the log"

# 2. A run of a minute or two played in a few seconds (even in a sanitizer build): refused for
# its time, the reason on the game-over panel.
busy="$tmp/busy.txt"
python3 - "$busy" <<'PY'
import sys
lines = [f"{f} press space" for f in range(20, 9000, 12)]
for k, f in enumerate(range(30, 9000, 90)):
    key = "left" if k % 2 == 0 else "right"
    lines += [f"{f} down {key}", f"{f + 60} up {key}"]
open(sys.argv[1], "w").write("\n".join(sorted(lines, key=lambda l: int(l.split()[0]))) + "\n")
PY
line=$("$bin" --headless --scene Stage1 --frames 9000 --input "$busy" --data-dir "$d1" \
  --world-board "$url" --world-wait 30 --screenshot "8990:$out/refused_panel.png" \
  2>>"$out/game.log" | grep '^world board:')
say "$line"
grep -q "Refused: time:" <<<"$line" || bad "the fast run was not refused for its time"
[ -s "$out/refused_panel.png" ] || bad "no screenshot of the refused run's panel"

if [ "$headless_only" = 1 ]; then
  [ $fail = 0 ] && say "ok (headless)"
  exit $fail
fi

start_xvfb
# Starts the game in a window on a data folder; its log is that folder's star-volley.log.
open_game() {  # folder, args...
  local dir=$1
  shift
  "$bin" --data-dir "$dir" --software "$@" >>"$out/game.log" 2>&1 &
  gp=$!
  wait_window || { say "no window appeared"; exit 1; }
}
waitlog() {  # folder, text, seconds
  for _ in $(seq 1 $(($3 * 5))); do
    grep -q "$2" "$1/star-volley.log" 2>/dev/null && return 0
    sleep 0.2
  done
  bad "the log of $1 lacks '$2'"
  return 1
}
shot() { import -window root "$out/$1.png"; }

# 3. The WORLD tab: the board from the server, the player's own run lit; WATCH plays it.
settings "$d1" "{\"playerName\": \"Ada\", \"worldBoard\": \"$url\", \"shareRuns\": true}"
open_game "$d1" --scene LeaderBoard --trace-input
sleep 1
xdotool key Tab
waitlog "$d1" "world board: 1 of 1 runs shown, the player's at #1" 10
sleep 0.5
shot world_tab
eval "$(xdotool getwindowgeometry --shell "$win")"
# The first row's WATCH, at (6.95, 2.6) of the 22.5 x 10.5 world units, letterboxed.
read -r wx wy < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { s = w / 22.5; if (h / 10.5 < s) s = h / 10.5
  printf "%d %d", (w - 22.5 * s) / 2 + (6.95 + 11.25) * s, (h - 10.5 * s) / 2 + (5.25 - 2.6) * s }')
xdotool mousemove --window "$win" "$wx" "$wy" click 1
waitlog "$d1" "replay: watching a run from Stage1" 10
sleep 1
shot world_watch
xdotool key Escape  # any other key stops the replay
sleep 0.5
stop_game

# 4. A run played in the window, from PLAY on the title to the game over: it reaches the board.
d2="$tmp/cy"
settings "$d2" "{\"playerName\": \"Cy\", \"worldBoard\": \"$url\", \"shareRuns\": true}"
open_game "$d2" --scene Title_New_Grn
sleep 1
xdotool key Return
waitlog "$d2" "world board: run [0-9a-f]* starts" 10
run2=$(sed -n 's/.*world board: run \([0-9a-f]\{32\}\) starts.*/\1/p' "$d2/star-volley.log" | head -n1)
# Nobody at the controls: the aliens end the run in about 40 s.
waitlog "$d2" "world board: run $run2 verified: #" 90
shot game_over_arriving
xdotool key Return  # the name entry (a first score makes the local board)
sleep 0.4
shot game_over_verified
stop_game
[ -n "$run2" ] && wait_status "$run2" verified

# 5. The server stops during play: the run waits in the outbox and goes up once the server is
# back, after a restart of the game.
d3="$tmp/dee"
settings "$d3" "{\"playerName\": \"Dee\", \"worldBoard\": \"$url\", \"shareRuns\": true}"
open_game "$d3" --scene Title_New_Grn
sleep 1
xdotool key Return
waitlog "$d3" "world board: run [0-9a-f]* starts" 10
run3=$(sed -n 's/.*world board: run \([0-9a-f]\{32\}\) starts.*/\1/p' "$d3/star-volley.log" | head -n1)
sleep 2
stop_server
sleep 1
xdotool key Escape  # leave the stage: the run ends
sleep 0.5
xdotool key Return
waitlog "$d3" "world board: run $run3 not sent" 10
stop_game
[ -s "$d3/outbox/$run3.svr" ] || bad "the run is not in the outbox after the game closed"
start_server
line=$("$bin" --headless --scene Title_New_Grn --frames 30 --data-dir "$d3" --world-board "$url" \
  --world-wait 30 2>>"$out/game.log" | grep '^world board:')
say "after the restart: $line"
[ -z "$(ls -A "$d3/outbox" 2>/dev/null)" ] || bad "the outbox still holds the run after the restart"
[ -n "$run3" ] && wait_status "$run3" verified

# 6. NEVER: the question at the end of the first run, answered NEVER; from then on nothing at all
# reaches the server, not even for the next run.
d4="$tmp/eve"
settings "$d4" "{\"playerName\": \"Eve\", \"worldBoard\": \"$url\"}"
before=$(requests)
open_game "$d4" --scene Stage2 --lives 1
waitlog "$d4" "world board: asking whether to share runs" 60
sleep 0.5
shot consent
xdotool key n
sleep 0.5
grep -q '"shareRuns": false' "$d4/settings.json" || bad "NEVER is not kept in settings.json"
xdotool key Return  # PLAY AGAIN
sleep 4
stop_game
after=$(requests)
[ "$before" = "$after" ] || bad "the server answered $((after - before)) requests after NEVER"
ls "$d4/identity.key" >/dev/null 2>&1 && bad "a key was made though nothing is shared"

[ $fail = 0 ] && say "ok"
exit $fail
