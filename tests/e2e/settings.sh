#!/usr/bin/env bash
# End-to-end through the settings panel with the keyboard alone: the real binary in a real X
# window (Xvfb) with a fresh data folder. From the title the arrows reach SETTINGS; the music
# volume goes down a step and FIRE is bound to J. The stage then fires on J and not on Space.
# After a restart both settings are still there and J still fires.
# Usage: settings.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}/settings
mkdir -p "$out"
rm -f "$out"/*.png
for t in Xvfb xdotool import; do
  command -v $t >/dev/null || { echo "e2e settings: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && { kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; }; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
log="$data/star-volley.log"
fail=0
say() { echo "e2e settings: $*"; }
bad() { say "$*"; fail=1; }
key() {
  xdotool key --window "$win" --clearmodifiers "$1"
  sleep 0.35
}
# Counts the log's lines for a key the rules saw go down.
seen() { grep -c "input: $1\$" "$log" 2>/dev/null || true; }
start() {
  "$bin" --data-dir "$data" --scene Title_New_Grn --trace-input >>"$out/stdout.log" 2>>"$out/stderr.log" &
  gp=$!
  wait_window || { say "no window appeared"; cat "$out/stderr.log"; exit 1; }
  sleep 1.2
}
stop() {
  kill "$gp" 2>/dev/null
  wait "$gp" 2>/dev/null
  gp=""
}
in_file() {  # a text the settings file must hold, spaces and line breaks aside (within 3 s)
  for _ in $(seq 1 15); do
    tr -d ' \n' <"$data/settings.json" 2>/dev/null | grep -qF "$1" && return 0
    sleep 0.2
  done
  bad "settings.json lacks $1"
}
fires_on_j() {  # in a stage: J fires, Space does not
  local before
  key Return  # PLAY, where the focus rests
  sleep 4.5
  grep -q "scene: Stage1" "$log" || bad "never reached Stage1"
  before=$(seen space)
  key space
  sleep 0.3
  [ "$(seen space)" = "$before" ] || bad "Space still fires"
  key j
  sleep 0.3
  [ "$(seen space)" -gt "$before" ] || bad "J does not fire"
}

start
# PLAY -> SHIPS -> SETTINGS by arrows, then Return opens the panel.
key Down
key Down
key Return
sleep 0.5
import -window root "$out/panel.png" 2>/dev/null
key Left  # music 100 -> 90
for _ in 1 2 3 4 5 6 7; do key Down; done  # to FIRE
key Return
import -window root "$out/binding.png" 2>/dev/null
key j
key Escape
in_file '"musicVolume":90'
in_file '"fire":["j"]'
key Up
key Up
fires_on_j
stop

say "restarting"
start
in_file '"musicVolume":90'
fires_on_j
import -window root "$out/stage.png" 2>/dev/null
stop

[ $fail -eq 0 ] && say "ok" || { cat "$out/stderr.log" | tail -5; }
exit $fail
