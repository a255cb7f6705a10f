#!/usr/bin/env bash
# How fast a recorded run is proved: records a 10-minute autopilot run from the first stage, then
# verifies it headless (`--replay FILE --verify`, the program as a verifier runs it) several
# times and prints the CPU time of each, the best and the median, and the minutes of play
# verified per minute of one core's time (the world board's verifiers aim at 1,500 or more).
# Usage: bench/verify_speed.sh [BUILD_DIR] [RUNS] [SEED]    (defaults: build/release, 7, 7)
set -eu
build=${1:-build/release}
runs=${2:-7}
seed=${3:-7}
bin="$build/star-volley"
[ -x "$bin" ] || { echo "verify speed: $bin missing; build the release preset first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=36000 # 10 minutes at 60 frames a second
"$bin" --headless --scene Stage1 --autoplay --seed "$seed" --frames "$frames" \
  --record "$tmp/run.svr" >/dev/null 2>&1
echo "verify speed: a 10-minute autopilot run (seed $seed), $(stat -c %s "$tmp/run.svr") bytes"
times=()
for ((i = 0; i < runs; i++)); do
  # user + system CPU seconds of the whole process: start-up, content, every frame, every check
  TIMEFORMAT='%3U %3S'
  t=$( { time "$bin" --headless --replay "$tmp/run.svr" --verify >"$tmp/out" 2>/dev/null; } 2>&1 |
    awk '{printf "%.3f", $1 + $2}')
  grep -q '^replay ok' "$tmp/out" || { echo "verify speed: the run did not verify: $(cat "$tmp/out")" >&2; exit 1; }
  times+=("$t")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
best=$(head -1 <<<"$sorted")
median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
echo "verify speed: CPU seconds per verification: ${times[*]}"
awk -v b="$best" -v m="$median" 'BEGIN {
  printf "verify speed: best %.3f s (%.0f minutes of play per CPU minute), median %.3f s (%.0f)\n",
    b, 600 / b, m, 600 / m }'
