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
mkfifo "$tmp/fifo.svr"
mkdir "$tmp/folder.svr"
ln -s /dev/zero "$tmp/device.svr"
# The run's shared state nested 150,000 levels deep, its checksum made good again (gzip's
# trailer holds the same CRC-32, low byte first, as the replay's last four bytes).
head_bytes=$(head -n 2 "$good" | wc -c)
size=$(stat -c %s "$good")
deep=$(printf '%*s' 150000 '' | tr ' ' '[')$(printf '%*s' 150000 '' | tr ' ' ']')
line=$(head -n 2 "$good" | tail -n 1)
{
  printf 'SVREPLAY\n%s\n' "${line/\"shared\":\{/\"shared\":\{\"deep\":$deep,}"
  tail -c +$((head_bytes + 1)) "$good" | head -c $((size - head_bytes - 4))
} >"$tmp/deep.body"
{ cat "$tmp/deep.body"; gzip -c <"$tmp/deep.body" | tail -c 8 | head -c 4; } >"$tmp/deep.svr"
# Each bad file and the reason its message gives.
while read -r f why; do
  out=$(timeout 60 "$bin" --headless --replay "$tmp/$f.svr" --verify 2>&1)
  rc=$?
  if [ $rc -ne 2 ] || ! grep -qF "$tmp/$f.svr: $why" <<<"$out" || grep -q "replay ok" <<<"$out"; then
    say "bad file '$f' not refused properly (exit $rc, expected '$why'): ${out:0:300}"
    fail=1
  fi
done <<'EOF2'
truncated not a usable replay: cut short
garbage not a usable replay: not a replay file
flipped not a usable replay: damaged or cut short
huge is over 8 MB, too large for a replay
format not a usable replay: damaged or cut short
missing no such replay file
fifo is a FIFO (named pipe), not a regular file
folder is a folder, not a file
device is a device, not a regular file
deep not a usable replay: the description line is not valid JSON: line 1, column
EOF2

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
