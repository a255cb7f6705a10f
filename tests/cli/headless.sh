#!/usr/bin/env bash
# The headless runner's options, on the real binary: --data-dir holds the store, the log and
# the local leaderboard; --input refuses a folder; a frame named twice in --dump-at is dumped
# once; the path rider's junction lines appear only with --debug-log; a bad --scene, a bad
# --replay file, an unreadable scene and --headless without --frames are refused with one message,
# before a window.
# Usage: headless.sh PATH/TO/star-volley
set -u
bin=${1:?path to star-volley}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "cli headless: $*"; fail=1; }

# A whole first session: the splash signs in, Return plays, the autopilot scores and the board
# takes the postings.
data="$tmp/data"
echo "400 press return" >"$tmp/play.txt"
"$bin" --headless --scene Splash --set UserWatchedGASCRN=1 --autoplay --frames 9000 \
  --input "$tmp/play.txt" --data-dir "$data" >"$tmp/out" 2>&1 || bad "the run failed: $(cat "$tmp/out")"
grep -q '"score"' "$data/leaderboard.json" 2>/dev/null || bad "no score on the board in --data-dir"
grep -Eq '"TopScore": *[1-9]' "$data/prefs.json" 2>/dev/null || bad "no best score in the store in --data-dir"
grep -q "Login Sucess" "$data/star-volley.log" 2>/dev/null || bad "no log in --data-dir"

# A folder is not an input script.
mkdir "$tmp/folder"
"$bin" --headless --scene Stage1 --frames 10 --input "$tmp/folder" >"$tmp/out" 2>&1
rc=$?
[ $rc -eq 2 ] || bad "--input FOLDER: exit code $rc, expected 2"
grep -q "$tmp/folder' is a folder" "$tmp/out" || bad "--input FOLDER: the message does not say so: $(cat "$tmp/out")"

# Each frame once, in order.
"$bin" --headless --scene Stage1 --frames 10 --dump-at 5,2,5 --dump "$tmp/d.jsonl" >/dev/null 2>&1
frames=$(grep -o '"frame":[0-9]*' "$tmp/d.jsonl" | cut -d: -f2 | tr '\n' ' ')
[ "$frames" = "2 5 " ] || bad "--dump-at 5,2,5 dumped frames '$frames', expected '2 5 '"

# A long ride: quiet by default, every junction with --debug-log.
"$bin" --headless --scene Stage4 --frames 20000 --seed 3 >"$tmp/quiet" 2>&1
"$bin" --headless --scene Stage4 --frames 20000 --seed 3 --debug-log >"$tmp/loud" 2>&1
grep -q "Reached node\|CHANGE SPEED" "$tmp/quiet" && bad "debug lines without --debug-log"
grep -q "Reached node" "$tmp/loud" || bad "no junction lines with --debug-log"

# Refused at the command line, each with one message and before any window opens (no display
# here: a window would fail with exit code 5). Case: exit code | what the message must hold |
# the arguments.
cases=(
  "3|there is no scene 'Stage9'; did you mean Stage1?|--headless --scene Stage9 --frames 5"
  "3|the scenes: Fixture, GameAdScrn, LeaderBoard, ShipSelect, Splash, Stage1|--scene Stage9"
  "3|did you mean Title_New_Grn?|--scene Titel_New_Grn"
  "2|--headless needs --frames N|--headless --scene Stage1"
  "2|$tmp/none.svr: no such replay file|--replay $tmp/none.svr"
  "2|$tmp/play.txt: not a usable replay|--replay $tmp/play.txt"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text args <<<"$c"
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$bin" $args --data-dir "$tmp/refused" >"$tmp/out" 2>&1
  rc=$?
  [ $rc -eq "$want" ] || bad "'$args': exit code $rc, expected $want: $(cat "$tmp/out")"
  grep -qF -- "$text" "$tmp/out" || bad "'$args': the message lacks '$text': $(cat "$tmp/out")"
  n=$(grep -c "Stage9\|Titel\|none.svr\|play.txt\|needs --frames" "$tmp/out")
  [ "$n" -le 1 ] || bad "'$args': the error came $n times: $(cat "$tmp/out")"
done
# A scene that is there but cannot be read: a window launch reads it beside the display's
# start-up, and still refuses it with one message naming the file and exit code 3, with no
# display and with one (where no window opens: the window's "video:" line is never logged).
mkdir -p "$tmp/broken"
cp -r content "$tmp/broken/content"
echo '{"objects": [' >"$tmp/broken/content/scenes/Stage1.json"
broken() {  # what: the run's environment
  (cd "$tmp/broken" && "$@" "$bin" --scene Stage1 --data-dir "$tmp/broken/data" >"$tmp/out" 2>&1)
  rc=$?
  [ $rc -eq 3 ] || bad "unreadable scene $what: exit code $rc, expected 3: $(cat "$tmp/out")"
  n=$(grep -c "scenes/Stage1.json" "$tmp/out")
  [ "$n" -eq 1 ] || bad "unreadable scene $what: the file named $n times: $(cat "$tmp/out")"
  ! grep -q "video:" "$tmp/broken/data/star-volley.log" 2>/dev/null ||
    bad "unreadable scene $what: a window opened: $(cat "$tmp/broken/data/star-volley.log")"
}
what="without a display" broken env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
if start_xvfb; then
  what="in a window" broken env
  kill "$xp" 2>/dev/null
  wait "$xp" 2>/dev/null
else
  bad "no X server for the window case"
fi

# Another letter case names the scene when only one scene matches.
"$bin" --headless --scene stage1 --frames 5 >"$tmp/out" 2>&1 || bad "--scene stage1 refused: $(cat "$tmp/out")"

[ $fail -eq 0 ] && echo "cli headless: passed"
exit $fail
