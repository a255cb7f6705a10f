#!/usr/bin/env bash
# End-to-end: the window losing its focus pauses the stage as P does. The real binary plays the
# first stage in a window (Xvfb) while another window takes the focus for a few seconds: the
# pause dialog must come up, stay up when the focus comes back (the game waits for the player)
# and go at Return. The game's frames go on counting while it waits, so at exit its count comes
# to about 60 a second of the time it ran, and the recorded run, pause and all, verifies.
# Usage: focus.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/focus
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import convert compare display; do
  command -v $t >/dev/null || { echo "e2e focus: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp="" op=""
trap '[ -n "$op" ] && kill $op 2>/dev/null; [ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
say() { echo "e2e focus: $*"; }
fail=0
bad() { say "$*"; fail=1; }
start_xvfb
log="$data/star-volley.log"
"$bin" --data-dir "$data" --scene Stage1 --trace-input --record "$data/run.svr" \
  >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
if ! wait_window; then
  say "no window appeared"; cat "$out/stderr.log"; exit 1
fi
game_win=$win
eval "$(xdotool getwindowgeometry --shell "$win")"  # WIDTH, HEIGHT
shot() { import -window "$game_win" "$out/$1.png" 2>/dev/null || import -window root "$out/$1.png"; }
differ() {
  local d
  d=$(compare -metric AE -fuzz 12% "$out/$1.png" "$out/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${d%.*}"
}
# The dialog's yellow "PAUSED" heading, above the middle of the window.
paused_shown() {
  local m
  m=$(convert "$out/$1.png" -crop "$((WIDTH * 3 / 16))x$((HEIGHT / 16))+$((WIDTH * 13 / 32))+$((HEIGHT * 19 / 60))" \
    -fuzz 15% -fill black +opaque "#ffe070" -fill white -opaque "#ffe070" -format "%[fx:mean]" info: 2>/dev/null)
  awk -v m="${m:-0}" 'BEGIN { exit !(m > 0.1) }'
}
waitlog() {  # text, seconds
  for _ in $(seq 1 $(($2 * 4))); do
    grep -q "$1" "$log" 2>/dev/null && return 0
    sleep 0.25
  done
  bad "the log lacks '$1'"
}

sleep 2
shot playing
paused_shown playing && bad "the pause dialog is up before anything happened"
# Another window takes the focus.
convert -size 64x64 xc:gray "$data/other.png"
display -geometry +0+0 "$data/other.png" &
op=$!
other=""
for _ in $(seq 1 50); do
  other=$(xdotool search --name "ImageMagick" 2>/dev/null | head -n1)
  [ -n "$other" ] && break
  sleep 0.2
done
[ -n "$other" ] || { say "the other window never appeared"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$other" 2>/dev/null || xdotool windowfocus "$other"
waitlog "window: inactive" 6
sleep 4
shot away
paused_shown away || bad "no pause dialog while the window is away"
# The focus comes back: the dialog stays and the game waits.
xdotool windowfocus --sync "$game_win" 2>/dev/null || xdotool windowfocus "$game_win"
waitlog "window: active again" 6
sleep 1
shot back
paused_shown back || bad "the pause dialog went when the focus came back"
sleep 1
shot still
d=$(differ back still)
[ "${d:-999999}" -le 2000 ] || bad "the stage moved on behind the pause dialog ($d pixels differ)"
xdotool key --window "$game_win" --clearmodifiers Return
sleep 1
shot resumed
paused_shown resumed && bad "Return did not resume"
kill -0 $gp 2>/dev/null || bad "the game ended"
kill -TERM $gp 2>/dev/null
for _ in $(seq 1 50); do kill -0 $gp 2>/dev/null || break; sleep 0.1; done
gp=""
rate=$(grep -o '[0-9]* game frames and [0-9]* drawn in [0-9.]* s ([0-9.]* and' "$log" | tail -n1)
say "${rate:-no frame count in the log}"
per=$(echo "$rate" | sed -n 's/.*(\([0-9.]*\) and.*/\1/p')
awk -v r="${per:-0}" 'BEGIN { exit !(r >= 45 && r <= 70) }' ||
  bad "the game ran ${per:-an unknown number of} frames a second of its time, not about 60"
for _ in $(seq 1 20); do [ -s "$data/run.svr" ] && break; sleep 0.25; done
v=$("$bin" --headless --replay "$data/run.svr" --verify 2>&1)
say "recorded run: $v"
echo "$v" | grep -q "^replay ok" || bad "the recorded run does not verify"
[ $fail = 0 ] && say "ok ($out)"
exit $fail
