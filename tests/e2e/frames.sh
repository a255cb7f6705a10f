#!/usr/bin/env bash
# End-to-end: the game's frames run at 60 a second of real time whatever the window draws at.
# The autopilot plays the first stage drawn at 30 frames a second, then at 144 with vsync off;
# both must report game frame 240 at game time 4.000 s in their dump, and the game's own count
# at exit must come to about 60 game frames a second.
# Usage: frames.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}
mkdir -p "$out"
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "e2e: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp=""
trap '[ -n "$gp" ] && kill $gp 2>/dev/null; kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
fail=0
run() {  # NAME GAME-OPTIONS...
  local name=$1; shift
  local dump=$data/$name.jsonl log=$data/$name
  mkdir -p "$log"
  "$bin" --data-dir "$log" --scene Stage1 --autoplay --dump-at 240 --dump "$dump" "$@" \
    >"$out/frames-$name.log" 2>&1 &
  gp=$!
  # 4 s of game time, and time to start; sanitizer builds start slowly.
  for _ in $(seq 1 200); do
    [ -s "$dump" ] && break
    kill -0 $gp 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM $gp 2>/dev/null
  for _ in $(seq 1 50); do kill -0 $gp 2>/dev/null || break; sleep 0.1; done
  kill -9 $gp 2>/dev/null
  gp=""
  local got
  got=$(head -n1 "$dump" 2>/dev/null | grep -o '"frame":[0-9]*\|"time":[0-9.e+-]*' | tr '\n' ' ')
  local frame time
  frame=$(echo "$got" | grep -o '"frame":[0-9]*' | cut -d: -f2)
  time=$(echo "$got" | grep -o '"time":[0-9.e+-]*' | cut -d: -f2)
  time=$(LC_ALL=C printf '%.3f' "${time:-0}")
  local rate
  rate=$(grep -o '[0-9]* game frames and [0-9]* drawn in [0-9.]* s ([0-9.]* and [0-9.]* a second' \
    "$log/star-volley.log" | tail -n1)
  echo "e2e: $name: game frame ${frame:-none} at game time $time s; $rate"
  if [ "${frame:-}" != 240 ] || [ "$time" != 4.000 ]; then
    echo "e2e: $name: expected game frame 240 at 4.000 s"; fail=1
    tail -n 20 "$out/frames-$name.log"
  fi
  local per
  per=$(echo "$rate" | sed -n 's/.*(\([0-9.]*\) and.*/\1/p')
  if [ -z "$per" ] || ! awk -v r="$per" 'BEGIN { exit !(r >= 45 && r <= 70) }'; then
    echo "e2e: $name: the game ran ${per:-an unknown number of} frames a second, not about 60"; fail=1
  fi
}
run fps30 --max-fps 30
run fps144 --max-fps 144 --vsync off
[ $fail -eq 0 ] && echo "e2e: passed"
exit $fail
