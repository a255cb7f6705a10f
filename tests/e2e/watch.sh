#!/usr/bin/env bash
# End-to-end: watching a kept run. A data folder holds a board with two entries, one with its
# recorded run and one whose run file is damaged; the real binary opens the board in a window
# (Xvfb), the first entry's WATCH button starts the replay under its REPLAY banner, the keys 4
# and Left change its speed (lit on the banner), any other key stops it and the board is back. Screenshots go to OUTDIR/watch.
# Usage: watch.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/watch
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import convert compare; do
  command -v $t >/dev/null || { echo "e2e watch: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
say() { echo "e2e watch: $*"; }
fail=0
bad() { say "$*"; fail=1; }

# The kept run: 20 s of the autopilot on the first stage, recorded headless.
mkdir -p "$data/replays"
"$bin" --headless --scene Stage1 --autoplay --seed 7 --frames 1200 --record "$data/replays/run-1.svr" \
  >/dev/null 2>&1 || { say "cannot record the run"; exit 1; }
score=$(head -c 4000 "$data/replays/run-1.svr" | grep -ao '"score":[0-9]*' | tail -n1 | cut -d: -f2)
echo "not a replay" >"$data/replays/run-2.svr"
cat >"$data/leaderboard.json" <<JSON
{"sv_best_scores": [{"name": "Tester", "score": $score, "date": "2026-01-02"},
                    {"name": "Tester", "score": 1, "date": "2026-01-01"}]}
JSON
cat >"$data/replays/index.json" <<JSON
{"next": 3, "runs": [
  {"file": "run-1.svr", "board": "sv_best_scores", "entries": [{"name": "Tester", "score": $score, "date": "2026-01-02"}]},
  {"file": "run-2.svr", "board": "sv_best_scores", "entries": [{"name": "Tester", "score": 1, "date": "2026-01-01"}]}]}
JSON

start_xvfb
log="$data/star-volley.log"
"$bin" --data-dir "$data" --scene LeaderBoard --trace-input >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
if ! wait_window; then
  say "no window appeared"; cat "$out/stderr.log"; exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$win")"  # WIDTH, HEIGHT
at() {  # world (x, y) to window pixels: 22.5 x 10.5 world units, letterboxed
  awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    s = w / 22.5; if (h / 10.5 < s) s = h / 10.5
    ox = (w - 22.5 * s) / 2; oy = (h - 10.5 * s) / 2
    printf "%d %d", ox + (x + 11.25) * s, oy + (5.25 - y) * s }'
}
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$win" $(at "$1" "$2") click 1
  sleep 0.2
}
shot() {
  import -window "$win" "$out/$1.png" 2>/dev/null || import -window root "$out/$1.png"
}
differ() {  # pixels that differ between two shots
  local d
  d=$(compare -metric AE -fuzz 12% "$out/$1.png" "$out/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${d%.*}"
}
waitlog() {  # text, seconds
  for _ in $(seq 1 $(($2 * 4))); do
    grep -q "$1" "$log" 2>/dev/null && return 0
    sleep 0.25
  done
  bad "the log lacks '$1'"
}

sleep 1.5
shot board
waitlog "run-2.svr: not a usable replay" 2
# The first entry's WATCH button, at the right of its row.
click 5.7 2.45
waitlog "replay: watching a run from Stage1" 3
sleep 2
shot replay
d=$(differ board replay)
[ "${d:-0}" -ge 20000 ] || bad "the replay looks like the board ($d pixels differ)"
# The banner's red "REPLAY" sits on the ground strip, centred.
crop=$(convert "$out/replay.png" -crop "$((WIDTH / 8))x$((HEIGHT / 14))+$((WIDTH * 7 / 16))+$((HEIGHT * 12 / 14))" \
  -fuzz 20% -fill black +opaque "#ff5050" -fill white -opaque "#ff5050" -format "%[fx:mean]" info: 2>/dev/null)
awk -v m="${crop:-0}" 'BEGIN { exit !(m > 0.004) }' || bad "no red REPLAY banner on the ground strip ($crop)"
# The speeds by keyboard: 4 runs it at x4, Left a step slower; neither stops it, and the banner
# lights the speed in use (the gold label of its button).
lit() {  # shot, world x of the button: the share of gold in its label
  local p
  read -r px py <<<"$(at "$2" -4.7)"
  convert "$out/$1.png" -crop "$((WIDTH / 24))x$((HEIGHT / 30))+$((px - WIDTH / 48))+$((py - HEIGHT / 60))" \
    -fuzz 12% -fill black +opaque "#ffe070" -fill white -opaque "#ffe070" -format "%[fx:mean]" info: 2>/dev/null
}
gold() { awk -v m="${1:-0}" 'BEGIN { exit !(m > 0.05) }'; }
shot speed1
gold "$(lit speed1 4.0)" || bad "x1 is not lit at the start ($(lit speed1 4.0))"
xdotool key --window "$win" --clearmodifiers 4
waitlog "replay: speed x4" 2
sleep 0.3
shot speed4
gold "$(lit speed4 6.8)" || bad "x4 is not lit after the key 4 ($(lit speed4 6.8))"
gold "$(lit speed4 4.0)" && bad "x1 is still lit after the key 4"
xdotool key --window "$win" --clearmodifiers Left
waitlog "replay: speed x2" 2
sleep 0.3
shot speed2
gold "$(lit speed2 5.4)" || bad "x2 is not lit after Left ($(lit speed2 5.4))"
grep -q "replay: stopped" "$log" && bad "a speed key stopped the replay"
xdotool key --window "$win" --clearmodifiers Return
waitlog "replay: stopped" 3
sleep 1
shot back
crop=$(convert "$out/back.png" -crop "$((WIDTH / 8))x$((HEIGHT / 14))+$((WIDTH * 7 / 16))+$((HEIGHT * 12 / 14))" \
  -fuzz 20% -fill black +opaque "#ff5050" -fill white -opaque "#ff5050" -format "%[fx:mean]" info: 2>/dev/null)
awk -v m="${crop:-1}" 'BEGIN { exit !(m < 0.001) }' || bad "the REPLAY banner is still up after the key ($crop)"
d=$(differ board back)
[ "${d:-999999}" -le 60000 ] || bad "the board is not back after the replay ($d pixels differ)"
grep -q "scene: LeaderBoard" "$log" || bad "the board screen was never shown"
kill -0 $gp 2>/dev/null || bad "the game ended"
[ $fail = 0 ] && say "ok"
exit $fail
