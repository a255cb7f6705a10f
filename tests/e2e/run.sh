#!/usr/bin/env bash
# End-to-end: the real binary in a real X window (Xvfb). Keys are sent from outside with
# xdotool; the game's log must show them arriving, a screenshot must not be blank, and switching
# fullscreen on and off must not move or cut the picture.
# Usage: run.sh PATH/TO/star-volley [OUTDIR]
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
out=${2:-${SV_E2E_OUT:-$(pwd)/build/e2e}}
mkdir -p "$out"
for t in Xvfb xdotool import compare; do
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
# Fullscreen there and back (F11, Alt+Enter). Without a window manager the window keeps its
# size, so the picture must stay where it was: whole, the controls at the bottom not cut off.
for k in F11 alt+Return; do
  import -window "$win" "$out/before_$k.png"
  xdotool key --window "$win" --clearmodifiers "$k"
  sleep 1
  import -window "$win" "$out/after_$k.png"
  # The bottom 70 rows (ground line, on-screen controls) hold still while the aliens march.
  for f in before after; do
    convert "$out/${f}_$k.png" -gravity south -crop x70+0+0 +repage "$out/${f}_${k}_bottom.png"
  done
  moved=$(compare -metric AE -fuzz 12% "$out/before_${k}_bottom.png" "$out/after_${k}_bottom.png" null: 2>&1 | cut -d' ' -f1)
  moved=${moved%.*}
  echo "e2e: $k: ${moved:-?} pixels of the bottom 70 rows differ from before"
  [ "${moved:-999999}" -le 4000 ] || { echo "e2e: after $k the picture moved or was cut"; fail=1; }
done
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
