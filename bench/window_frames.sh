#!/usr/bin/env bash
# Frame times of the first stage played by the autopilot in a real window (Xvfb), with the data
# folder on a slow disk: the preloaded libsv_slow_disk.so makes every fsync wait 30 ms and
# stamps every present. Prints the drawn frames' gaps (p50, p99, max, in ms) after a warm-up
# second, and how many game frames the window ran.
# Usage: bench/window_frames.sh BUILD_DIR [SECONDS] [-- EXTRA GAME OPTIONS]
#   SV_FSYNC_DELAY_MS=0 for a fast disk.
set -u
build=${1:?build folder, e.g. build/release}
secs=${2:-60}
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
bin=$build/star-volley
shim=$build/bench/libsv_slow_disk.so
[ -x "$bin" ] && [ -f "$shim" ] || { echo "window_frames: build $bin and $shim first"; exit 2; }
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "window_frames: $t missing (scripts/deps.sh installs it)"; exit 2; }
done
. "$(dirname "$0")/../tests/e2e/lib.sh"
data=$(mktemp -d)
times=$data/frame-times.txt
trap 'kill $gp 2>/dev/null; sleep 0.3; kill -9 $gp 2>/dev/null; kill $xp 2>/dev/null; rm -rf "$data"' EXIT
start_xvfb
LD_PRELOAD=$(realpath "$shim") SV_FRAME_TIMES=$times SV_FSYNC_DELAY_MS=${SV_FSYNC_DELAY_MS:-30} \
  "$bin" --data-dir "$data" --scene Stage1 --autoplay "$@" >"$data/out.log" 2>&1 &
gp=$!
wait_window || { echo "window_frames: no window appeared"; cat "$data/out.log"; exit 1; }
sleep "$secs"
kill -TERM $gp
for _ in $(seq 1 50); do kill -0 $gp 2>/dev/null || break; sleep 0.1; done
[ -s "$times" ] || { echo "window_frames: no frame times written"; tail "$data/out.log"; exit 1; }
frames=$(wc -l <"$times")
tail -n +61 "$times" | sort -n | awk -v all="$frames" -v delay="${SV_FSYNC_DELAY_MS:-30}" '
  { v[NR] = $1; sum += $1 }
  END {
    if (NR == 0) { print "window_frames: too few frames"; exit 1 }
    p50 = v[int((NR - 1) * 0.50) + 1]; p99 = v[int((NR - 1) * 0.99) + 1]; mx = v[NR]
    printf "drawn frames %d (after warm-up %d), %.1f per second; fsync delay %d ms\n",
           all, NR, NR / (sum / 1e6), delay
    printf "frame time p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", p50 / 1000, p99 / 1000, mx / 1000
    n = 0; for (i = 1; i <= NR; ++i) if (v[i] > 17000) ++n
    printf "frames over 17 ms: %d\n", n
  }'
grep -h "fsync\|saved\|cannot" "$data/star-volley.log" 2>/dev/null | tail -n 3
