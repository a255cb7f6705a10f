#!/usr/bin/env bash
# End-to-end: what the game sends to the sound card, captured with SDL's disk audio driver from
# a window (Xvfb) while the autopilot plays Stage 1, and measured with sox: the mix is not
# silent and has no offset from zero (a constant offset is a click at every start and stop, and
# headroom lost). Each generated sound is measured too.
# Usage: audio.sh PATH/TO/star-volley
set -u
. "$(dirname "$0")/lib.sh"
bin=${1:?path to star-volley}
for t in Xvfb sox awk; do
  command -v $t >/dev/null || { echo "e2e audio: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
data=$(mktemp -d)
gp="" xp=""
trap '[ -n "$gp" ] && kill -9 $gp 2>/dev/null; [ -n "$xp" ] && kill $xp 2>/dev/null; rm -rf "$data"' EXIT
say() { echo "e2e audio: $*"; }
fail=0
bad() { say "$*"; fail=1; }
# |value| <= limit
within() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l && -v <= l) }'; }

gen=$(dirname "$bin")/gen/sounds
for f in "$gen"/*.wav; do
  dc=$(sox "$f" -n stats 2>&1 | awk '/^DC offset/ {print $3}')
  within "${dc:-1}" 0.01 || bad "$(basename "$f") has a DC offset of $dc"
done

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$data/mix.raw"
start_xvfb
"$bin" --data-dir "$data" --scene Stage1 --autoplay >"$data/stdout.log" 2>&1 &
gp=$!
wait_window || { say "no window appeared"; cat "$data/stdout.log"; exit 1; }
sleep 8
kill -9 $gp 2>/dev/null
wait $gp 2>/dev/null
gp=""
grep -q "audio: 44100 Hz, 2 channels" "$data/star-volley.log" || bad "the mix was not 44100 Hz stereo floats: $(grep audio: "$data/star-volley.log")"
stats=$(sox -t raw -r 44100 -e floating-point -b 32 -c 2 "$data/mix.raw" -n stats 2>&1)
dc=$(awk '/^DC offset/ {print $3}' <<<"$stats")
rms=$(awk '/^RMS lev dB/ {print $4}' <<<"$stats")
len=$(awk '/^Length s/ {print $3}' <<<"$stats")
say "captured ${len:-?} s: DC offset ${dc:-?}, RMS ${rms:-?} dB"
awk -v l="${len:-0}" 'BEGIN { exit !(l >= 3) }' || bad "only ${len:-0} s of sound captured"
awk -v r="${rms:--200}" 'BEGIN { exit !(r > -40) }' || bad "the mix is nearly silent (RMS $rms dB)"
within "${dc:-1}" 0.002 || bad "the mix has a DC offset of $dc"
[ $fail -eq 0 ] && say "passed"
exit $fail
