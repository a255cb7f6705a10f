#!/usr/bin/env bash
# Frame times in a real window (Xvfb) while the world board client sends runs to a server that
# answers slowly: the real star-volley-board on 127.0.0.1 behind a small relay that holds every
# request DELAY seconds before passing it on. The outbox holds RUNS runs of the board (played
# headless against the server first, their replays kept), so the window sends one after another
# for the whole measurement while the autopilot plays the first stage (its own runs are never
# sent). Prints the frame times (bench/window_frames.sh) with the uploads and without any world
# board, and how many runs went up.
# Usage: bench/world_board_frames.sh BUILD_DIR [SECONDS] [DELAY] [RUNS]
set -u
build=${1:?build folder, e.g. build/release}
secs=${2:-30}
delay=${3:-2}
runs=${4:-20}
bin=$build/star-volley
board=$build/star-volley-board
[ -x "$bin" ] && [ -x "$board" ] || { echo "world_board_frames: build $bin and $board first"; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
sp="" rp=""
trap '[ -n "$rp" ] && kill $rp 2>/dev/null; [ -n "$sp" ] && kill $sp 2>/dev/null; rm -rf "$tmp"' EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
relay=$(free_port)
"$board" serve --db "sqlite:$tmp/board.db" --listen "127.0.0.1:$port" --content "$here/../content" \
  --limit-registrations 0 --limit-runs 0 --limit-uploads 0 \
  >"$tmp/server.log" 2>&1 &
sp=$!
for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
# The slow relay: whatever the game sends waits DELAY seconds before it goes on to the server
# (every request, also on a connection kept open).
python3 - "$relay" "$port" "$delay" <<'PY' &
import asyncio, sys
listen, upstream, delay = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
async def pipe(r, w, wait=0):
    try:
        while data := await r.read(65536):
            await asyncio.sleep(wait)
            w.write(data)
            await w.drain()
    finally:
        w.close()
async def serve(r, w):
    ur, uw = await asyncio.open_connection("127.0.0.1", upstream)
    await asyncio.gather(pipe(r, uw, delay), pipe(ur, w), return_exceptions=True)
async def main():
    s = await asyncio.start_server(serve, "127.0.0.1", listen)
    async with s:
        await s.serve_forever()
asyncio.run(main())
PY
rp=$!
# The runs to send: played against the server itself, their replays kept as the outbox would
# (elsewhere: each of these runs sends what it finds in its own outbox).
data="$tmp/data" prep="$tmp/prep"
mkdir -p "$data/outbox" "$prep"
echo '{"playerName": "Bench"}' >"$prep/settings.json"
for ((f = 20; f < 600; f += 18)); do echo "$f press space"; done >"$tmp/fire.txt"
for i in $(seq 1 "$runs"); do
  line=$("$bin" --headless --scene Stage1 --frames 600 --input "$tmp/fire.txt" --data-dir "$prep" \
    --world-board "http://127.0.0.1:$port" --record "$tmp/run.svr" 2>/dev/null | grep '^world board:')
  id=$(sed -n 's/.*(run \([0-9a-f]\{32\}\)).*/\1/p' <<<"$line")
  [ -n "$id" ] && cp "$tmp/run.svr" "$data/outbox/$id.svr"
  [ -n "$id" ] || echo "world_board_frames: no run: $line"
done
cp "$prep/identity.key" "$data/"
echo "world_board_frames: $(ls "$data/outbox" | wc -l) runs in the outbox, ${delay} s per request"
# The same run sent again answers 202 and counts once: each of them goes up again here.
echo "{\"playerName\": \"Bench\", \"worldBoard\": \"http://127.0.0.1:$relay\", \"shareRuns\": true}" \
  >"$data/settings.json"
cp -r "$data" "$tmp/keep"
echo "== uploading to the slow server"
SV_FSYNC_DELAY_MS=0 bash "$here/window_frames.sh" "$build" "$secs" -- --data-dir "$data" 2>&1 |
  grep -v "^fsync"
echo "sent: $(grep -c 'world board: run [0-9a-f]* sent' "$data/star-volley.log" 2>/dev/null) runs, left in the outbox: $(ls "$data/outbox" | wc -l)"
echo "== no world board"
rm -rf "$data"
mkdir -p "$data"
SV_FSYNC_DELAY_MS=0 bash "$here/window_frames.sh" "$build" "$secs" -- --data-dir "$data" 2>&1 |
  grep -v "^fsync"
