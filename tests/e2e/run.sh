#!/usr/bin/env bash
# End-to-end: the real binary in a real X window (Xvfb). Keys are sent from outside with
# xdotool; the game's log must show them arriving, and a screenshot must not be blank.
# Usage: run.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}
mkdir -p "$out"
for t in Xvfb xdotool import; do
  command -v $t >/dev/null || { echo "e2e: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
trap 'kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
"$bin" --data-dir "$data" --trace-input --scene "${SV_E2E_SCENE:-Stage1}" >"$out/stdout.log" 2>"$out/stderr.log" &
gp=$!
fail=0
if ! wait_window; then
  echo "e2e: no window appeared"; cat "$out/stderr.log"; exit 1
fi
sleep 1.5
for k in d d space a space; do
  xdotool key --window "$win" --clearmodifiers "$k"
  sleep 0.3
done
xdotool keydown --window "$win" d; sleep 0.5; xdotool keyup --window "$win" d
sleep 1
import -window root "$out/stage.png"
log="$data/star-volley.log"
for want in "input: d" "input: space" "input: a"; do
  if ! grep -q "$want" "$log" 2>/dev/null; then
    echo "e2e: the game never saw '$want'"; fail=1
  fi
done
# A blank screen has one colour; a game screen has many.
colours=$(convert "$out/stage.png" -format %k info: 2>/dev/null || echo 0)
echo "e2e: screenshot $out/stage.png has $colours colours"
[ "${colours:-0}" -ge 16 ] || { echo "e2e: screenshot looks blank"; fail=1; }
kill -0 $gp 2>/dev/null || { echo "e2e: the game exited early"; cat "$out/stderr.log"; fail=1; }
[ $fail -eq 0 ] && echo "e2e: passed" || { echo "--- game log"; tail -n 30 "$log" 2>/dev/null; }
exit $fail
