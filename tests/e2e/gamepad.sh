#!/usr/bin/env bash
# End-to-end with a gamepad: the unchanged game in a real X window (Xvfb), a virtual game
# controller plugged into it by the test's preload library (pad_preload.cpp) and driven from a
# script this test appends to. With FIRE bound to the pad's X in settings.json:
#   the d-pad and A through the splash, the first-run card and the title (to the board and B
#   back), PLAY; in Stage 1 the stick inside its dead zone moves nothing and past it moves the
#   ship, X fires and A does not, Start pauses and A resumes; the pad pulled out while the stick
#   is held pauses the game and the ship stays where it was after the pad is back and the game
#   resumed; at the game over the name entry's letter picker names the board entry.
# Usage: gamepad.sh PATH/TO/star-volley PATH/TO/libsv_pad_preload.so [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
preload=${2:?path to the pad preload library}
out=${3:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/gamepad
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import convert python3; do
  command -v $t >/dev/null || { echo "e2e gamepad: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
log="$data/star-volley.log"
script="$data/pad.txt"
: >"$script"
printf '{"pad": {"fire": "x"}}\n' >"$data/settings.json"
# A snapshot every 15 game frames (a quarter of a second) for the ship's place.
frames=$(seq -s, 15 15 36000)
# A sanitizer build's runtime need not come first when the pad is preloaded.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
SV_PAD_SCRIPT="$script" SV_PAD_LOG="$out/pad.log" LD_PRELOAD="$preload" \
  "$bin" --data-dir "$data" --trace-input --software --dump-at "$frames" --dump "$data/dump.jsonl" \
  >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
: >"$out/pad.log"
fail=0
say() { echo "e2e gamepad: $*"; }
bad() { say "$*"; fail=1; }
die() { say "$*"; cp "$log" "$out/game.log" 2>/dev/null; exit 1; }

if ! wait_window; then
  cat "$out/stderr.log"; die "no window appeared"
fi
pad() { printf '%s\n' "$*" >>"$script"; }
# Waits (at most $2 s, default 8) until every command so far has been carried out.
settled() {
  local want
  want=$(grep -cv '^\s*$' "$script")
  for _ in $(seq 1 $((${1:-8} * 10))); do
    [ "$(grep -c '^[0-9]* done' "$out/pad.log")" -ge "$want" ] && return 0
    grep -q FAILED "$out/pad.log" && die "a pad command failed: $(grep FAILED "$out/pad.log")"
    sleep 0.1
  done
  die "the pad script did not run (${want} commands, $(grep -c done "$out/pad.log") done)"
}
tap() {  # a button pressed for a tenth of a second
  pad button "$1" 1
  pad wait 100
  pad button "$1" 0
  pad wait 150
  settled
}
# The log's lines from a marker on (a line number), for what happened since.
mark() { wc -l <"$log"; }
since() { tail -n +"$(($1 + 1))" "$log"; }
wait_log() {  # pattern, seconds
  for _ in $(seq 1 $((${2:-8} * 10))); do
    grep -q -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  bad "the log never said '$1'"
  return 1
}
scene_by() {  # scene, button: press the button until the scene arrives (at most 6 s)
  for _ in $(seq 1 12); do
    tap "$2"
    sleep 0.3
    grep -q "scene: $1\$" "$log" && return 0
  done
  die "the pad's $2 never moved on to $1"
}
shot() { import -window "$win" "$out/$1.png" 2>/dev/null || import -window root "$out/$1.png"; }
# The ship's x in the newest snapshots: "last N" prints the x of the last N snapshots.
ship_x() {
  python3 - "$data/dump.jsonl" "$1" <<'EOF'
import json, sys
xs = []
with open(sys.argv[1]) as f:
    for line in f:
        try:
            snap = json.loads(line)
        except ValueError:
            continue  # the line being written
        for o in snap["objects"]:
            if o.get("tag") == "Player" and o.get("active"):
                xs.append(round(o["position"][0], 3))
                break
print(" ".join(str(x) for x in xs[-int(sys.argv[2]):]))
EOF
}

pad attach
pad wait 300
settled
wait_log "gamepad: connected" || die "the game never saw the pad"

# Splash and first-run card go on at A; on the title the d-pad moves the focus from PLAY down
# and right to the board, A opens it, B goes back.
sleep 0.8
scene_by GameAdScrn a
sleep 0.6
scene_by Title_New_Grn a
sleep 1.2
shot title
m=$(mark)
tap dpdown
tap dpright
sleep 0.3
since "$m" | grep -q "input: down" || bad "the d-pad's down did not reach the game"
scene_by LeaderBoard a
sleep 0.8
shot board
scene_by Title_New_Grn b
sleep 1.2
scene_by Stage1 a
sleep 5
shot stage

# The stick: inside the dead zone nothing, past it the ship moves left.
m=$(mark)
x0=$(ship_x 1)
pad axis leftx -9000
pad wait 1200
settled
sleep 0.3
x1=$(ship_x 1)
since "$m" | grep -q "input: a$" && bad "the stick inside its dead zone moved the ship (log)"
[ "$x0" = "$x1" ] || bad "the stick inside its dead zone moved the ship ($x0 -> $x1)"
pad axis leftx -30000
pad wait 600
pad axis leftx 0
pad wait 300
settled
sleep 0.3
x2=$(ship_x 1)
since "$m" | grep -q "input: a$" || bad "the stick past its dead zone did not reach the game"
python3 -c "import sys; sys.exit(0 if float('$x2') < float('$x1') - 0.5 else 1)" \
  || bad "the stick past its dead zone did not move the ship left ($x1 -> $x2)"
say "stick: dead zone x $x0 -> $x1, full left -> $x2"

# Fire is on X (settings.json): X fires, A does not.
m=$(mark)
tap a
sleep 0.3
since "$m" | grep -q "input: space" && bad "A fired, though fire is bound to X"
tap x
sleep 0.3
since "$m" | grep -q "input: space" || bad "X, bound to fire in settings.json, did not fire"
shot fired

# Start pauses; A presses the dialog's main button (RESUME).
m=$(mark)
tap start
sleep 0.5
shot paused
since "$m" | grep -q "input: p" || bad "Start did not pause"
tap a
sleep 0.5
since "$m" | grep -q "input: return" || bad "A did not reach the pause dialog"

# Pulled out with the stick held right: the game pauses and the ship stops.
pad axis leftx 30000
pad wait 400
settled
m=$(mark)
pad detach
pad wait 300
settled
wait_log "gamepad: disconnected"
sleep 1
shot unplugged
since "$m" | grep -q "input: p" || bad "the pad pulled out did not pause the game"
xa=$(ship_x 1)
sleep 1
xb=$(ship_x 1)
[ "$xa" = "$xb" ] || bad "the ship went on moving with the pad gone ($xa -> $xb)"
pad attach
pad wait 300
settled
sleep 0.5
[ "$(grep -c 'gamepad: connected' "$log")" -ge 2 ] || bad "the pad plugged in again was not seen"
tap a
sleep 2.5
# Two seconds of play after resuming: the ship never steps right (a key left held by the pad
# that went away would walk it there). A hit that respawns it at the middle is no step.
after=$(ship_x 8)
python3 - $after <<'EOF2' || bad "after resuming, the ship moves with no input: a stuck key ($after)"
import sys
xs = [float(x) for x in sys.argv[1:]]
sys.exit(1 if any(b > a and b != 0.0 for a, b in zip(xs, xs[1:])) else 0)
EOF2
say "unplugged: ship at $xa, $xb while paused; $after after resuming"

# The game over: the ship waits where it is until the run ends, then the letter picker.
for _ in $(seq 1 180); do
  tail -n 1 "$data/dump.jsonl" 2>/dev/null | grep -q '"name":"NameEntry"' && break
  sleep 1
done
tail -n 1 "$data/dump.jsonl" | grep -q '"name":"NameEntry"' || die "no name entry within 3 minutes"
sleep 1
tap dpup
tap dpup
sleep 0.3
shot name_entry
tap a
wait_log 'the board entry goes under ".*B"' 5
sleep 1
grep -q '"name": *"[^"]*B"' "$data/leaderboard.json" \
  || bad "the board entry is not under the picked name: $(cat "$data/leaderboard.json" 2>/dev/null)"
shot game_over

cp "$log" "$out/game.log"
if [ $fail -ne 0 ]; then
  say "FAILED (log and screenshots in $out)"
  exit 1
fi
say "all checks passed (screenshots in $out)"
