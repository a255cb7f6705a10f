#!/usr/bin/env bash
# The world board's load figures, on this machine only (127.0.0.1 and a Unix socket):
#  - reads: GET /api/v1/board from 200 clients at once (each on a connection of its own) with a
#    million verified runs in a throwaway PostgreSQL 15 (and the same on SQLite): reads a second,
#    p50 and p99 (goals: 10,000 a second, p99 at most 10 ms);
#  - uploads: clients that start runs and upload a 10-minute replay to each as fast as they are
#    answered: 202s a second and the p99 of the upload (goals: 500 a second, p99 at most 50 ms);
#  - verification: 200 uploads of 10-minute runs (a minute's worth at the goal's rate) verified
#    by 14 verifiers at once (the game's own headless verification, 14 processes): how long they
#    take against the minute they have.
# Every loop is bounded in time; the servers and the database are stopped at the end.
# Usage: bench/board_bench.sh [BUILD_DIR] [RUNS] [SECONDS] [CLIENTS]
#        (defaults: build/release, 1000000 runs, 10 s a load, 200 clients)
# BOARD_SERVE_ARGS adds options to the server's command line (e.g. "--threads 256").
# Reads are measured as the server answers them (pages kept in memory, --board-cache-ms), and
# again with every page read from the store (--board-cache-ms 0), at the top of the board and
# 900,000 entries down (by offset and by the cursor of the page before).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
runs=${2:-1000000}
seconds=${3:-10}
clients=${4:-200}
board="$build/star-volley-board"
load="$build/bench/sv_board_load"
game="$build/star-volley"
for f in "$board" "$load" "$game"; do
  [ -x "$f" ] || { echo "board bench: $f missing; build the release preset first" >&2; exit 1; }
done
# Beside a throwaway PostgreSQL server (tests/server/pg_cluster.sh gives SV_TEST_PG).
if [ -z "${SV_TEST_PG:-}" ]; then
  exec bash "$here/tests/server/pg_cluster.sh" bash "$0" "$build" "$runs" "$seconds" "$clients"
fi
psql=/usr/lib/postgresql/15/bin/psql
say() { echo "board bench: $*"; }
tmp=$(mktemp -d)
chmod 755 "$tmp"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A 10-minute autopilot run: what is uploaded, and what the verifiers play.
"$game" --headless --scene Stage1 --autoplay --seed 7 --frames 36000 --record "$tmp/run.svr" \
  >/dev/null 2>&1
say "a 10-minute run is $(stat -c %s "$tmp/run.svr") bytes"

# Fills a store with $runs verified runs of the server's version by 10,000 players.
fill_pg() {
  "$board" migrate --db "$SV_TEST_PG" >/dev/null
  "$psql" -q -v ON_ERROR_STOP=1 "$SV_TEST_PG" <<SQL
INSERT INTO players SELECT 'k' || g, 'P' || g, 'p' || g, 0 FROM generate_series(1, 10000) g;
INSERT INTO runs (id, key, seed, version, content, status, score, frames, started_ms,
                  uploaded_ms, settled_ms, replay_sha)
  SELECT md5(g::text), 'k' || (g % 10000 + 1), g, '$("$board" --version | cut -d' ' -f2)', 'c',
         'verified', (g::bigint * 7919) % 100000, 36000, g, g + 600000, g + 600001, ''
  FROM generate_series(1, $runs) g;
-- The store's counts of each version's verified runs (and at each score), worked out again as
-- its migrations do.
DO \$\$ BEGIN
  IF to_regclass('board_totals') IS NOT NULL THEN
    DELETE FROM board_totals;
    INSERT INTO board_totals SELECT version, COUNT(*) FROM runs WHERE status = 'verified' GROUP BY version;
  END IF;
  IF to_regclass('board_scores') IS NOT NULL THEN
    DELETE FROM board_scores;
    INSERT INTO board_scores SELECT version, score, COUNT(*) FROM runs WHERE status = 'verified'
      GROUP BY version, score;
  END IF;
END \$\$;
-- As autovacuum leaves a table after a million inserts: its visibility map set, so that the
-- board's index is read without the rows it points to.
VACUUM ANALYZE;
SQL
}
fill_sqlite() {
  "$board" migrate --db "sqlite:$tmp/board.db" >/dev/null
  python3 - "$tmp/board.db" "$runs" "$("$board" --version | cut -d' ' -f2)" <<'PY'
import hashlib, sqlite3, sys
db, n, version = sys.argv[1], int(sys.argv[2]), sys.argv[3]
c = sqlite3.connect(db)
c.executemany("INSERT INTO players VALUES (?, ?, ?, 0)",
              (("k%d" % g, "P%d" % g, "p%d" % g) for g in range(1, 10001)))
c.executemany(
    "INSERT INTO runs (id, key, seed, version, content, status, score, frames, started_ms,"
    " uploaded_ms, settled_ms) VALUES (?, ?, ?, ?, 'c', 'verified', ?, 36000, ?, ?, ?)",
    ((hashlib.md5(str(g).encode()).hexdigest(), "k%d" % (g % 10000 + 1), g, version,
      (g * 7919) % 100000, g, g + 600000, g + 600001) for g in range(1, n + 1)))
# The store's counts of each version's verified runs (and at each score), worked out again as
# its migrations do.
if c.execute("SELECT 1 FROM sqlite_master WHERE name = 'board_totals'").fetchone():
    c.execute("DELETE FROM board_totals")
    c.execute("INSERT INTO board_totals SELECT version, COUNT(*) FROM runs"
              " WHERE status = 'verified' GROUP BY version")
if c.execute("SELECT 1 FROM sqlite_master WHERE name = 'board_scores'").fetchone():
    c.execute("DELETE FROM board_scores")
    c.execute("INSERT INTO board_scores SELECT version, score, COUNT(*) FROM runs"
              " WHERE status = 'verified' GROUP BY version, score")
c.commit()
c.execute("ANALYZE")
PY
}

# Starts the server on a free port (more options after the URL); sets $pid and $port.
serve() {
  local url=$1
  shift
  "$board" serve --db "$url" --listen 127.0.0.1:0 --verifiers 0 --limit-registrations 0 \
    --limit-runs 0 --limit-uploads 0 ${BOARD_SERVE_ARGS:-} "$@" >"$tmp/serve.out" \
    2>"$tmp/serve.err" &
  pid=$!
  port=
  for _ in $(seq 300); do
    port=$(grep -o '127.0.0.1:[0-9]*' "$tmp/serve.out" 2>/dev/null | cut -d: -f2 || true)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  say "the server did not start: $(cat "$tmp/serve.err")"
  exit 1
}
stop() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

for store in postgresql sqlite; do
  start=$(date +%s)
  if [ $store = postgresql ]; then fill_pg; url=$SV_TEST_PG; else fill_sqlite; url="sqlite:$tmp/board.db"; fi
  say "$store: $runs verified runs stored in $(($(date +%s) - start)) s"
  serve "$url"
  total=$(curl -s "http://127.0.0.1:$port/api/v1/board?limit=1" | grep -o '"total":[0-9]*' || true)
  say "$store: the board says $total"
  "$load" reads 127.0.0.1 "$port" "$clients" 2 >/dev/null # warm up
  say "$store: $("$load" reads 127.0.0.1 "$port" "$clients" "$seconds")"
  deep='/api/v1/board?offset=900000&limit=100'
  # The same place by its cursor: the run just before offset 900,000.
  cursor=$(curl -s "http://127.0.0.1:$port/api/v1/board?offset=899999&limit=1" |
    grep -o '"run":"[0-9a-f]*"' | head -1 | cut -d'"' -f4)
  after="/api/v1/board?after=$cursor&limit=100"
  say "$store: deep page by offset: $("$load" reads 127.0.0.1 "$port" "$clients" "$seconds" "$deep")"
  say "$store: deep page by cursor: $("$load" reads 127.0.0.1 "$port" "$clients" "$seconds" "$after")"
  # What the store alone answers: every page read from it (no pages kept in memory).
  stop
  serve "$url" --board-cache-ms 0
  say "$store, every page from the store: $("$load" reads 127.0.0.1 "$port" "$clients" "$seconds")"
  say "$store, every page from the store: deep page by cursor: $("$load" reads 127.0.0.1 "$port" \
    "$clients" "$seconds" "$after")"
  # A fresh server for the uploads: reads the clients gave up on may still be queued in it.
  stop
  serve "$url"
  say "$store: $("$load" uploads 127.0.0.1 "$port" 50 "$seconds" "$tmp/run.svr")"
  stop
done

# Verification: 200 ten-minute runs, 14 verifiers at once.
start=$(date +%s.%N)
seq 200 | xargs -P 14 -I{} sh -c "'$game' --headless --replay '$tmp/run.svr' --verify >/dev/null 2>&1"
took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
say "verification: 200 ten-minute runs by 14 verifiers in $took s (a minute's uploads at 200 a minute)"
