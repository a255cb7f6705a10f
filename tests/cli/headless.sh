#!/usr/bin/env bash
# The headless runner's options, on the real binary: --data-dir holds the store, the log and
# the local leaderboard; --input refuses a folder; a frame named twice in --dump-at is dumped
# once; the path rider's junction lines appear only with --debug-log.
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

[ $fail -eq 0 ] && echo "cli headless: passed"
exit $fail
