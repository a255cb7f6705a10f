#!/usr/bin/env bash
# The game's window under Xvfb (no graphics processor: the software renderer), at its default
# 1280x600 and 60 frames a second. Measures, as the median of RUNS runs:
#   - CPU of the game and of the X server over 10 s on the title and in Stage 1 (autopilot),
#     in % of one core (from /proc/PID/stat, 10 ms ticks);
#   - peak memory through splash, first-run card, title, ship selection and Stage 1, and
#     launched straight into Stage 1 (VmHWM: peak resident size; RssAnon: the largest
#     private heap seen, sampled every 0.2 s);
#   - the game's own "first frame after N ms" line;
#   - private memory (USS: Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) after
#     Stage 1's CPU figure, and the anonymous part of it (Anonymous: the heap, stacks and the
#     libraries' relocated data). The rest is pages of files that no other process maps at that
#     moment: the game's own code, and SDL's and X's whenever nothing else on the machine has them
#     open, so USS moves by megabytes with what else runs; the anonymous part does not;
#   - beside it, in the same X server on the same cores, a small Xlib shooter from Debian
#     (xgalaga++, installed by `scripts/deps.sh --bench`; left out when missing), in play the same way:
#     its CPU over 10 s after a 3 s settle and its USS.
# Goals on the development machine: play (game + X) <= 4%, title <= 2%, peak <= 16 MiB,
# first frame <= 25 ms.
# Usage: bench/window.sh PATH/TO/star-volley [RUNS]
set -u
bin=${1:?path to star-volley}
runs=${2:-3}
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "window bench: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
tck=$(getconf CLK_TCK)
xp="" gp="" data=""
cleanup() {
  [ -n "$gp" ] && { kill "$gp" 2>/dev/null; wait "$gp" 2>/dev/null; }
  [ -n "$xp" ] && { kill "$xp" 2>/dev/null; wait "$xp" 2>/dev/null; }
  [ -n "$data" ] && rm -rf "$data"
  gp="" xp="" data=""
}
trap cleanup EXIT

start_x() {
  local d=$((600 + RANDOM % 300))
  while [ -e /tmp/.X$d-lock ]; do d=$((d + 1)); done
  Xvfb :$d -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xp=$!
  sleep 1
  export DISPLAY=:$d SDL_AUDIODRIVER=dummy
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
uss() { awk '/^Private_(Clean|Dirty):/ { k += $2 } END { print k + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
anon() { awk '/^Anonymous:/ { k += $2 } END { print k + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
kib() { awk -v k="$2" '$1 == k ":" {print $2}' "/proc/$1/status" 2>/dev/null; }
wait_win() {
  win=""
  for _ in $(seq 1 50); do
    win=$(xdotool search --name "Star Volley" 2>/dev/null | head -n1)
    [ -n "$win" ] && return 0
    sleep 0.2
  done
  return 1
}
# CPU % of one core of the game and the X server over 10 s, after a 3 s settle.
cpu10() {
  sleep 3
  local g0 x0 g1 x1
  g0=$(ticks "$gp") x0=$(ticks "$xp")
  sleep 10
  g1=$(ticks "$gp") x1=$(ticks "$xp")
  awk -v a=$((g1 - g0)) -v b=$((x1 - x0)) -v t="$tck" \
    'BEGIN { printf "%.1f %.1f", a * 100 / (t * 10), b * 100 / (t * 10) }'
}
first_frame() { sed -n 's/.*first frame after \([0-9]*\) ms.*/\1/p' "$data/star-volley.log" | head -n1; }
launch() {  # args for the game
  data=$(mktemp -d)
  "$bin" --data-dir "$data" "$@" >/dev/null 2>&1 &
  gp=$!
  wait_win || { echo "window bench: no window" >&2; return 1; }
}
# Largest RssAnon seen while sleeping $1 seconds.
peak_anon=0
watch_anon() {
  local n=$(($1 * 5)) v
  for _ in $(seq 1 $n); do
    v=$(kib "$gp" RssAnon)
    [ -n "$v" ] && [ "$v" -gt "$peak_anon" ] && peak_anon=$v
    sleep 0.2
  done
}
at() {  # world x y -> window pixels (1280x600 window, letterboxed 22.5 x 10.5)
  awk -v x="$1" -v y="$2" 'BEGIN { w = 1280; h = 600; s = w / 22.5; if (h / 10.5 < s) s = h / 10.5
    printf "%d %d", (w - 22.5 * s) / 2 + (x + 11.25) * s, (h - 10.5 * s) / 2 + (5.25 - y) * s }'
}
click() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$win" $(at "$1" "$2") click 1
  sleep 0.2
}

peer=/usr/games/xgalaga++
[ -x "$peer" ] || peer=$(command -v xgalaga++ || true)
[ -n "$peer" ] || echo "window bench: xgalaga++ missing (scripts/deps.sh --bench installs it): no peer figures"
# The peer in play: started, its game begun with its start key.
peer_play() {
  data=$(mktemp -d)
  HOME=$data "$peer" >/dev/null 2>&1 &
  gp=$!
  local w=""
  for _ in $(seq 1 50); do
    w=$(xdotool search --name "XGalaga" 2>/dev/null | head -n1)
    [ -n "$w" ] && break
    sleep 0.2
  done
  [ -n "$w" ] || { echo "window bench: no peer window" >&2; return 1; }
  sleep 1
  xdotool key --window "$w" s
}

declare -a title_g title_x play_g play_x menu_hwm menu_anon stage_hwm stage_anon ff play_uss
declare -a play_anon peer_g peer_x peer_uss peer_anon
echo "window bench: load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
for r in $(seq 1 "$runs"); do
  start_x
  # Title (the first-run card already seen).
  launch --scene Title_New_Grn --set UserWatchedGASCRN=1 || exit 1
  read -r a b <<<"$(cpu10)"
  title_g+=("$a") title_x+=("$b")
  ff+=("$(first_frame)")
  cleanup_game() { kill "$gp" 2>/dev/null; wait "$gp" 2>/dev/null; gp=""; rm -rf "$data"; data=""; }
  cleanup_game
  # Stage 1 with the autopilot; its peak memory is the "straight into Stage 1" figure.
  peak_anon=0
  launch --scene Stage1 --autoplay || exit 1
  read -r a b <<<"$(cpu10)"
  play_g+=("$a") play_x+=("$b")
  play_uss+=("$(uss "$gp")") play_anon+=("$(anon "$gp")")
  watch_anon 1
  stage_hwm+=("$(kib "$gp" VmHWM)") stage_anon+=("$peak_anon")
  ff+=("$(first_frame)")
  cleanup_game
  if [ -n "$peer" ]; then
    peer_play || exit 1
    read -r a b <<<"$(cpu10)"
    peer_g+=("$a") peer_x+=("$b") peer_uss+=("$(uss "$gp")") peer_anon+=("$(anon "$gp")")
    cleanup_game
  fi
  # Through the menus as a new player does, then 5 s of Stage 1.
  peak_anon=0
  launch || exit 1
  watch_anon 15
  click -2.45 -2.55
  watch_anon 2
  click -8.2 1.45
  click 7.0 -4.35
  watch_anon 10
  menu_hwm+=("$(kib "$gp" VmHWM)") menu_anon+=("$peak_anon")
  ff+=("$(first_frame)")
  cleanup
  echo "window bench: run $r: title ${title_g[-1]}/${title_x[-1]}%, play ${play_g[-1]}/${play_x[-1]}%," \
    "menus peak ${menu_hwm[-1]} KiB (anon ${menu_anon[-1]}), stage peak ${stage_hwm[-1]} KiB" \
    "(anon ${stage_anon[-1]}), play USS ${play_uss[-1]} KiB (anonymous ${play_anon[-1]}), first frames ${ff[*]: -3} ms"
  [ -n "$peer" ] && echo "window bench: run $r: peer xgalaga++ play ${peer_g[-1]}/${peer_x[-1]}%," \
    "USS ${peer_uss[-1]} KiB (anonymous ${peer_anon[-1]})"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "window bench: median of $runs runs (1280x600, 60 fps, software renderer under Xvfb)"
echo "  title:  game $(median "${title_g[@]}")%  X server $(median "${title_x[@]}")%  of one core"
echo "  play:   game $(median "${play_g[@]}")%  X server $(median "${play_x[@]}")%  of one core"
echo "  peak memory through the menus: $(mib "$(median "${menu_hwm[@]}")") MiB resident," \
  "$(mib "$(median "${menu_anon[@]}")") MiB private heap"
echo "  peak memory straight into Stage 1: $(mib "$(median "${stage_hwm[@]}")") MiB resident," \
  "$(mib "$(median "${stage_anon[@]}")") MiB private heap"
echo "  private memory (USS) in Stage 1: $(mib "$(median "${play_uss[@]}")") MiB," \
  "of it anonymous $(mib "$(median "${play_anon[@]}")") MiB"
echo "  first frame: $(median "${ff[@]}") ms (the game's own log line)"
if [ -n "$peer" ]; then
  echo "  peer xgalaga++ in play: game $(median "${peer_g[@]}")%  X server $(median "${peer_x[@]}")%" \
    "of one core, USS $(mib "$(median "${peer_uss[@]}")") MiB, of it anonymous" \
    "$(mib "$(median "${peer_anon[@]}")") MiB"
fi
echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
