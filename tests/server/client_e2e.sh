#!/usr/bin/env bash
# The game and its world board together, both programs for real: star-volley-board serves on a
# free port of 127.0.0.1 (over SV_TEST_PG when set, else an SQLite file), the game plays ten
# seconds of Stage1 headless with the board's run id and seed, sends the replay, and waits for
# the server's verdict: verified, first of one. A second run by the same player ranks too.
# Usage: client_e2e.sh PATH/TO/star-volley-board PATH/TO/star-volley
set -u
board=${1:?path to star-volley-board}
game=${2:?path to star-volley}
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "client_e2e: $*"; }
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
db=${SV_TEST_PG:-sqlite:$tmp/board.db}
"$board" serve --db "$db" --listen 127.0.0.1:0 --verifiers 1 --content "$here/../../content" \
  >"$tmp/serve.out" 2>"$tmp/serve.err" &
pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$tmp/serve.out" 2>/dev/null | head -1)
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { say "the server did not start"; cat "$tmp/serve.err"; exit 1; }

printf '1 down d\n20 press space\n90 up d\n91 down a\n120 press space\n300 up a\n301 press space\n' >"$tmp/keys.txt"
fail=0
for n in 1 2; do
  out=$("$game" --headless --scene Stage1 --world-board "$url" --frames 600 --input "$tmp/keys.txt" \
    --data-dir "$tmp/player" --world-wait 30 2>&1)
  line=$(grep '^world board: ' <<<"$out" | tail -1)
  if ! grep -q "Verified: #[12] of $n this version" <<<"$line"; then
    say "run $n was not verified: $line"
    echo "$out" | tail -5
    cat "$tmp/serve.err"
    fail=1
  else
    say "run $n: ${line#world board: }"
  fi
done
[ $fail = 0 ] && say "ok"
exit $fail
