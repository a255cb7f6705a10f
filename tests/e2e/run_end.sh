#!/usr/bin/env bash
# End-to-end: a whole run in a real window (Xvfb) with a fresh data folder, by keyboard alone,
# from the splash through the title into Stage 1, firing until the game over. The run makes the
# board: the NEW HIGH SCORE name entry opens once, with the prefilled name selected; the typed
# name is confirmed with Return (which presses nothing under it); then the GAME OVER panel with
# its WATCH button (the first run in this folder), then the house card, each once. The game is
# then killed: the board, the kept run and its index are on the disk and agree, and the kept
# runs verify headless. Screenshots go to OUTDIR/run_end.
# Usage: run_end.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/run_end
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import convert python3; do
  command -v $t >/dev/null || { echo "e2e run_end: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && kill -9 $gp 2>/dev/null; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
say() { echo "e2e run_end: $*"; }
fail=0
bad() { say "$*"; fail=1; }
log="$data/star-volley.log"
key() {
  xdotool key --window "$win" --clearmodifiers "$1"
  sleep 0.3
}
shot() {
  import -window "$win" "$out/$1.png" 2>/dev/null || import -window root "$out/$1.png"
}
waitlog() {  # text, seconds
  for _ in $(seq 1 $(($2 * 4))); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    sleep 0.25
  done
  bad "the log lacks '$1' after $2 s"
  return 1
}
skip_to() {  # scene, key: presses the key until the scene arrives (at most 6 s)
  for _ in $(seq 1 15); do
    xdotool key --window "$win" --clearmodifiers "$2"
    sleep 0.4
    grep -q "scene: $1\$" "$log" 2>/dev/null && return 0
  done
  bad "a key never moved on to $1"
}
count() { grep -cF "$1" "$log" 2>/dev/null; }
line() { grep -nF "$1" "$log" 2>/dev/null | head -n1 | cut -d: -f1; }

start_xvfb
"$bin" --data-dir "$data" --trace-input >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
if ! wait_window; then
  say "no window appeared"; cat "$out/stderr.log"; exit 1
fi
sleep 1.2
skip_to GameAdScrn x
skip_to Title_New_Grn space
sleep 1
key Return  # PLAY, the title's main button
waitlog "scene: Stage1" 5
# Fire until the run is over (the aliens win in the end).
over=0
for _ in $(seq 1 900); do
  xdotool key --window "$win" space
  sleep 0.2
  if grep -qF "name entry: open" "$log"; then over=1; break; fi
done
[ $over = 1 ] || { bad "no name entry after three minutes of play"; tail -n 20 "$log"; exit 1; }
sleep 0.5
shot name_entry
grep -qF 'name entry: open, "Player" selected' "$log" || bad "the name entry did not open on the default name"
xdotool type --window "$win" --delay 80 "Dave Pea"
sleep 0.3
shot name_typed
key Return
waitlog 'name entry: the board entry goes under "Dave Pea"' 3
sleep 0.4
shot game_over
waitlog "ads: house card shown" 4 && { sleep 0.3; shot house_card; }
sleep 4
shot after_card
# The run's end, in order, each once.
opened=$(line "name entry: open") named=$(line "name entry: the board entry goes under") card=$(line "ads: house card shown")
if [ -n "$opened" ] && [ -n "$named" ] && [ -n "$card" ]; then
  [ "$opened" -lt "$named" ] && [ "$named" -lt "$card" ] ||
    bad "the screens came out of order (name entry line $opened, named $named, card $card)"
fi
# WATCH is on the panel after the first run: Down from PLAY AGAIN reaches it, Return plays it.
key Down
key Return
waitlog "replay: watching a run from Stage1" 3 && { sleep 1.5; shot watching; key Escape; sleep 1; }
[ "$(count "name entry: open")" = 1 ] || bad "the name entry opened $(count "name entry: open") times"
[ "$(count "ads: house card shown")" = 1 ] || bad "the house card came $(count "ads: house card shown") times"
[ "$(count "scene: Stage1")" = 1 ] || bad "a key on the run's end screens reached the panel under them (Stage1 loaded again)"
kill -0 $gp 2>/dev/null || bad "the game exited early"
# A kill: what the run's end wrote is on the disk.
kill -9 $gp 2>/dev/null
wait $gp 2>/dev/null
gp=""
python3 - "$data" <<'PY' || fail=1
import json, sys, os
d = sys.argv[1]
def say(m): print("e2e run_end: " + m)
ok = True
try:
    board = json.load(open(os.path.join(d, "leaderboard.json")))["sv_best_scores"]
    index = json.load(open(os.path.join(d, "replays", "index.json")))["runs"]
except Exception as e:
    say("cannot read the board or the index: %s" % e)
    sys.exit(1)
if len(board) != 1 or board[0]["name"] != "Dave Pea":
    say("the board should hold one entry, Dave Pea's: %s" % board); ok = False
if len(index) != 1 or index[0]["entries"] != board:
    say("the index does not agree with the board: %s vs %s" % (index, board)); ok = False
elif not os.path.exists(os.path.join(d, "replays", index[0]["file"])):
    say("the index names %s, which is not there" % index[0]["file"]); ok = False
if ok: say("board and index agree: %s" % board)
sys.exit(0 if ok else 1)
PY
for f in last.svr run-1.svr; do
  if [ -f "$data/replays/$f" ]; then
    v=$("$bin" --headless --replay "$data/replays/$f" --verify 2>&1) || bad "$f does not verify: $v"
    say "$f: $v"
  else
    bad "$f was not kept"
  fi
done
if [ $fail -eq 0 ]; then
  say "passed ($out)"
else
  echo "--- game log"; tail -n 30 "$log" 2>/dev/null
fi
exit $fail
