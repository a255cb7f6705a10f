#!/usr/bin/env bash
# The floor under the window benchmark (bench/window.sh): CPU of a bare X client and of the X
# server (Xvfb) when a frame is only presented, 60 times a second, with a round trip each
# frame and with a flush only. Whatever the game draws comes on top of this.
# Usage: bench/present_floor.sh [SECONDS]
set -eu
secs=${1:-10}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'kill $xp 2>/dev/null; rm -rf "$out"' EXIT
cc -O2 -o "$out/present_floor" "$here/present_floor.c" -lX11 -lXext
d=$((600 + RANDOM % 300))
while [ -e /tmp/.X$d-lock ]; do d=$((d + 1)); done
Xvfb :$d -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xp=$!
sleep 1
tck=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
for mode in sync flush; do
  x0=$(ticks $xp)
  DISPLAY=:$d "$out/present_floor" $mode "$secs" &
  p=$!
  sleep "$(awk -v s="$secs" 'BEGIN { print s - 0.3 }')"
  g=$(ticks $p)
  wait $p
  x1=$(ticks $xp)
  awk -v m=$mode -v g="$g" -v x=$((x1 - x0)) -v t="$tck" -v s="$secs" \
    'BEGIN { printf "present floor (%s): client %.1f%%  X server %.1f%% of one core\n", m, g * 100 / (t * s), x * 100 / (t * s) }'
done
