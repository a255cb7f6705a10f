#!/usr/bin/env bash
# Plays every recorded run in tests/replays/ again headless and compares it with its recording:
# a change to the game that alters play fails here, naming the run and the first frame found to
# differ. When the change is meant, record them again: scripts/record-replays.sh.
# Also checks that the program refuses bad replay files with a message naming the file.
# Usage: verify.sh PATH/TO/star-volley
set -u
bin=${1:?path to star-volley}
here=$(cd "$(dirname "$0")" && pwd)
fail=0
say() { echo "replays: $*"; }
shopt -s nullglob
runs=("$here"/*.svr)
[ ${#runs[@]} -gt 0 ] || { say "no recorded runs in $here"; exit 1; }
for r in "${runs[@]}"; do
  if out=$("$bin" --headless --replay "$r" --verify 2>&1); then
    say "$(basename "$r"): $out"
  else
    say "$(basename "$r"): $out"
    say "$(basename "$r") no longer plays as recorded; if the change is meant, run scripts/record-replays.sh"
    fail=1
  fi
done

# Bad files: each is refused with exit code 2 and a message naming it; none says "ok".
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
good=${runs[0]}
head -c 200 "$good" >"$tmp/truncated.svr"
printf 'hello, not a replay\n' >"$tmp/garbage.svr"
cp "$good" "$tmp/flipped.svr"
# One bit of byte 400 flipped (whatever the byte is, it changes).
byte=$(od -An -tu1 -j400 -N1 "$good" | tr -d ' ')
printf "\\x$(printf %02x $((byte ^ 1)))" | dd of="$tmp/flipped.svr" bs=1 seek=400 conv=notrunc status=none
head -c 9000000 /dev/zero >"$tmp/huge.svr"
sed 's/"format":1/"format":9/' "$good" >"$tmp/format.svr"
for f in truncated garbage flipped huge format missing; do
  out=$("$bin" --headless --replay "$tmp/$f.svr" --verify 2>&1)
  rc=$?
  if [ $rc -ne 2 ] || ! grep -q "$tmp/$f.svr" <<<"$out" || grep -q "replay ok" <<<"$out"; then
    say "bad file '$f' not refused properly (exit $rc): $out"
    fail=1
  fi
done

# A run the autopilot played says so in its file (the world board refuses those); one played by
# hand does not.
"$bin" --headless --scene Stage1 --autoplay --seed 3 --frames 120 --record "$tmp/auto.svr" >/dev/null 2>&1
"$bin" --headless --scene Stage1 --seed 3 --frames 120 --record "$tmp/hand.svr" >/dev/null 2>&1
if ! sed -n 2p "$tmp/auto.svr" | grep -q '"autopilot":true' || sed -n 2p "$tmp/hand.svr" | grep -q '"autopilot"'; then
  say "the autopilot's mark is missing from its run or set on a run played by hand"
  fail=1
fi
[ $fail = 0 ] && say "ok"
exit $fail
