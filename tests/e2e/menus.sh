#!/usr/bin/env bash
# End-to-end through the menus: the real binary in a real X window (Xvfb) with a fresh data
# folder, driven from outside with xdotool: splash -> first-run screen (each skipped by a key)
# -> title -> help -> ship selection -> stage 1 -> pause and resume (the pause dialog always
# opening on RESUME), the exit question kept and
# then answered, every dialog by keyboard alone -> back on the title. Each screen is
# saved as a screenshot; a step fails when its screen looks blank, when it looks like the screen
# before it (nothing arrived), or when the game's log or data folder lacks what the step does.
# Usage: menus.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/menus
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import convert compare; do
  command -v $t >/dev/null || { echo "e2e menus: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
log="$data/star-volley.log"
# No --scene: the game starts where a player's does, at the splash.
"$bin" --data-dir "$data" --trace-input >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
fail=0
say() { echo "e2e menus: $*"; }
bad() { say "$*"; fail=1; }

if ! wait_window; then
  say "no window appeared"; cat "$out/stderr.log"; exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$win")"  # WIDTH, HEIGHT
say "window ${WIDTH}x${HEIGHT}"

# The window shows 22.5 x 10.5 world units, letterboxed; world (x, y) to window pixels.
at() {
  awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    s = w / 22.5; if (h / 10.5 < s) s = h / 10.5
    ox = (w - 22.5 * s) / 2; oy = (h - 10.5 * s) / 2
    printf "%d %d", ox + (x + 11.25) * s, oy + (5.25 - y) * s }'
}
click() {  # world x, world y, what
  local p
  p=$(at "$1" "$2")
  # shellcheck disable=SC2086
  xdotool mousemove --window "$win" $p click 1
  sleep 0.2
}
key() {
  xdotool key --window "$win" --clearmodifiers "$1"
  sleep 0.3
}
prev=""
# Saves the screen; it must have many colours and differ from the screen before it.
shot() {
  local name=$1 file="$out/$1.png" colours diff
  import -window "$win" "$file" 2>/dev/null || import -window root "$file"
  colours=$(convert "$file" -format %k info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -ge 16 ] || bad "$name: the screen looks blank ($colours colours)"
  if [ -n "$prev" ]; then
    diff=$(compare -metric AE -fuzz 12% "$prev" "$file" null: 2>&1 | cut -d' ' -f1)
    diff=${diff%.*}
    [ "${diff:-0}" -ge 20000 ] || bad "$name: looks like the screen before it ($diff pixels differ)"
    say "$name: $colours colours, $diff pixels differ from the screen before"
  else
    say "$name: $colours colours"
  fi
  prev=$file
}
# Two screenshots of the same screen: most of the picture must agree.
same() {
  local diff
  diff=$(compare -metric AE -fuzz 12% "$out/$1.png" "$out/$2.png" null: 2>&1 | cut -d' ' -f1)
  diff=${diff%.*}
  [ "${diff:-999999}" -le 60000 ] || bad "$2 does not look like $1 ($diff pixels differ)"
}
# When the game logs its scene changes, each arrival is checked by name as well.
arrived() {
  grep -q "scene: " "$log" 2>/dev/null || return 0
  for _ in $(seq 1 20); do
    grep -q "scene: $1\$" "$log" && return 0
    sleep 0.25
  done
  bad "never arrived at $1"
}
# Presses a key until the scene named arrives (a slow start may not have counted its first half
# second yet); at most 6 s.
skip_to() {  # scene, key
  for _ in $(seq 1 15); do
    xdotool key --window "$win" --clearmodifiers "$2"
    sleep 0.4
    grep -q "scene: $1\$" "$log" 2>/dev/null && return 0
  done
  bad "a key never moved on to $1"
}
stored() {  # key, value: the data folder's store holds it (within 3 s: a slow build lags)
  for _ in $(seq 1 15); do
    grep -Eq "\"$1\": *$2([^0-9]|\$)" "$data/prefs.json" 2>/dev/null && return 0
    sleep 0.2
  done
  bad "the store does not hold $1 = $2"
}
logged() {
  grep -q "$1" "$log" 2>/dev/null || bad "the log lacks '$1'"
}

# Splash: logo and tagline; it signs the player in to the local board. Any key after half a
# second moves on, and so does one on the first-run card.
sleep 1.2
shot splash
logged "Login Sucess"
skip_to GameAdScrn x
sleep 0.8
shot first_run
skip_to Title_New_Grn space
stored UserWatchedGASCRN 1
sleep 1.5
shot title

# Help shows the card again; Escape closes it.
click -7.1 -4.05
sleep 0.6
shot help
key Escape
sleep 0.6
shot title_after_help
same title title_after_help

# Ship selection: only the first ship is open on a fresh install; Return plays.
click -2.45 -2.55
sleep 1.5
arrived ShipSelect
shot ship_select
click -8.2 1.45
stored ShipSlec 0
key Return
sleep 4.5
arrived Stage1
key d
key space
key a
shot stage

# The dialogs by keyboard alone. P pauses and Return resumes; P again and Escape resumes.
key p
sleep 0.3
shot pause
key Return
sleep 0.8
shot resumed
same stage resumed
key p
sleep 0.3
shot pause_again
key Escape
sleep 0.8
shot resumed_again
# A dialog opens on its main button: the focus moved down to SETTINGS and the dialog shut with
# P, P again and Return resumes (it does not open the settings).
key p
key Down
key p
sleep 0.5
key p
sleep 0.3
shot pause_third
key Return
sleep 0.8
shot resumed_third
# In play the formation marches on; behind a settings panel nothing would move.
sleep 1
import -window "$win" "$out/resumed_third_later.png" 2>/dev/null
moved=$(compare -metric AE -fuzz 12% "$out/resumed_third.png" "$out/resumed_third_later.png" null: 2>&1 | cut -d' ' -f1)
moved=${moved%.*}
[ "${moved:-0}" -ge 1000 ] || bad "Return in the reopened pause dialog did not resume ($moved pixels moved)"

# The back key asks before leaving: Escape keeps playing, and asked again, Return leaves for
# the title.
key Escape
sleep 0.5
shot exit_confirm
key Escape
sleep 0.8
shot kept_playing
key Escape
sleep 0.5
shot exit_again
key Return
sleep 2
arrived Title_New_Grn
shot title_again
same title title_again

for want in x space d a p return escape; do logged "input: $want"; done
kill -0 $gp 2>/dev/null || { bad "the game exited early"; cat "$out/stderr.log"; }
if [ $fail -eq 0 ]; then
  say "passed ($out)"
else
  echo "--- game log"; tail -n 30 "$log" 2>/dev/null
fi
exit $fail
