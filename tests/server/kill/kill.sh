#!/usr/bin/env bash
# The world board killed at random moments: `serve` (no verifier threads) and two `verify`
# processes over a throwaway PostgreSQL, real runs uploaded at a steady rate, and one of the
# three killed with SIGKILL every 0.1 to 0.8 s, then started again, KILLS times. Afterwards the
# queue is settled and:
#   - every run answered 202 ends verified or refused, none is left queued or started;
#   - no run counts twice: the board has each run once, and as many entries as verified runs;
#   - the board the server shows (every page of it) equals one worked out again from the stored
#     runs (best score first, then the earlier upload, then the id).
# Loopback and a Unix socket only; bounded by KILLS and by time. Runs under pg_cluster.sh.
# Usage: pg_cluster.sh kill.sh BOARD_BINARY UPLOADER_BINARY [KILLS] [RATE]
set -u
board=${1:?star-volley-board}
uploader=${2:?board_uploader}
kills=${3:-100}
rate=${4:-20}
[ -n "${SV_TEST_PG:-}" ] || { echo "kill: run under tests/server/pg_cluster.sh" >&2; exit 2; }
psql=/usr/lib/postgresql/15/bin/psql
say() { echo "kill: $*"; }
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}" ${up:-}; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
sql() { "$psql" -qAtX -v ON_ERROR_STOP=1 "$SV_TEST_PG" -c "$1"; }

"$board" migrate --db "$SV_TEST_PG" >/dev/null || { say "migrate failed"; exit 1; }
sql "TRUNCATE replays, runs, players CASCADE" >/dev/null

# A free port, found by the first start; the restarts take it again.
start_server() {
  "$board" serve --db "$SV_TEST_PG" --listen "127.0.0.1:${port:-0}" --verifiers 0 \
    --limit-registrations 0 --limit-runs 0 --limit-uploads 0 >>"$tmp/serve.out" 2>>"$tmp/serve.err" &
  pids[0]=$!
}
start_verifier() {
  "$board" verify --db "$SV_TEST_PG" --verifiers 1 >>"$tmp/verify$1.out" 2>>"$tmp/verify$1.err" &
  pids[$1]=$!
}
port=
start_server
for _ in $(seq 100); do
  port=$(grep -o '127.0.0.1:[0-9]*' "$tmp/serve.out" 2>/dev/null | head -1 | cut -d: -f2)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { say "the server did not start: $(cat "$tmp/serve.err")"; exit 1; }
start_verifier 1
start_verifier 2

# Uploads for as long as the kills take (they take at most 0.8 s each), and a little more.
seconds=$(awk -v k="$kills" 'BEGIN { print int(k * 0.9) + 5 }')
"$uploader" "$port" "$rate" "$seconds" "$tmp/accepted" >"$tmp/uploader.out" 2>"$tmp/uploader.err" &
up=$!
sleep 1
names=(serve verify verify)
counts=(0 0 0)
for ((k = 0; k < kills; k++)); do
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.1 + 0.7 * r / 32768 }')"
  victim=$((RANDOM % 3))
  kill -9 "${pids[$victim]}" 2>/dev/null
  wait "${pids[$victim]}" 2>/dev/null
  counts[$victim]=$((counts[victim] + 1))
  if [ $victim = 0 ]; then start_server; else start_verifier $victim; fi
done
say "$kills kills: ${counts[0]} of serve, $((counts[1] + counts[2])) of the verifiers"
wait $up
up_rc=$?
up=
cat "$tmp/uploader.out"
[ $up_rc = 0 ] || { say "the uploader failed: $(cat "$tmp/uploader.err")"; exit 1; }

# Settle what is left: the verifiers are stopped, one more settles the queue and exits. A run
# that a killed verifier held is taken again once that verifier's lease has run out (ten
# minutes): here the leases are ended now, as if the ten minutes had passed.
for p in 1 2; do kill "${pids[$p]}" 2>/dev/null; wait "${pids[$p]}" 2>/dev/null; done
pids=("${pids[0]}")
held=$(sql "SELECT count(*) FROM runs WHERE status = 'queued' AND lease_ms > 0")
say "$held runs held by killed verifiers"
sql "UPDATE runs SET lease_ms = 1 WHERE status = 'queued' AND lease_ms > 0" >/dev/null
for _ in $(seq 10); do
  "$board" verify --db "$SV_TEST_PG" --once >>"$tmp/once.out" 2>&1 || { cat "$tmp/once.out"; exit 1; }
  left=$(sql "SELECT count(*) FROM runs WHERE status = 'queued'")
  [ "$left" = 0 ] && break
  sleep 1
done

fail=0
bad() { say "$*"; fail=1; }
accepted=$(sort -u "$tmp/accepted" | wc -l)
[ "$accepted" -gt 0 ] || bad "no upload was answered 202"
[ "$(wc -l <"$tmp/accepted")" = "$accepted" ] || bad "a run was answered 202 twice as new"
sort -u "$tmp/accepted" >"$tmp/accepted.sorted"
sql "SELECT id FROM runs WHERE status IN ('verified', 'refused') ORDER BY id" >"$tmp/settled"
missing=$(comm -23 "$tmp/accepted.sorted" "$tmp/settled" | head -3)
[ -z "$missing" ] || bad "runs answered 202 but not settled: $missing ($(sql "SELECT id, status FROM runs WHERE id = '$(head -1 <<<"$missing")'"))"
verified=$(sql "SELECT count(*) FROM runs WHERE status = 'verified'")
refused=$(sql "SELECT count(*) FROM runs WHERE status = 'refused'")
say "$accepted uploads answered 202: $verified verified, $refused refused"
sql "SELECT code || ': ' || count(*) FROM runs WHERE status = 'refused' GROUP BY code" | sed 's/^/kill:   refused, /'

# The board as served, page by page, against the one worked out from the stored runs.
version=$(sql "SELECT DISTINCT version FROM runs WHERE status = 'verified' LIMIT 1")
: >"$tmp/served"
for ((offset = 0; offset < verified; offset += 100)); do
  curl -s --max-time 10 "http://127.0.0.1:$port/api/v1/board?version=$version&offset=$offset&limit=100" |
    python3 -c 'import json, sys
for e in json.load(sys.stdin)["entries"]: print(e["run"], e["score"], e["rank"])' >>"$tmp/served" ||
    bad "the board's page at $offset could not be read"
done
sql "SELECT id || ' ' || score || ' ' || row_number() OVER (ORDER BY score DESC, uploaded_ms, id)
     FROM runs WHERE status = 'verified' AND version = '$version'
     ORDER BY score DESC, uploaded_ms, id" >"$tmp/worked_out"
[ "$(cut -d' ' -f1 "$tmp/served" | sort | uniq -d | head -1)" = "" ] || bad "a run is on the board twice"
cmp -s "$tmp/served" "$tmp/worked_out" ||
  bad "the board differs from the stored runs: $(diff "$tmp/served" "$tmp/worked_out" | head -4)"
# The counts the store keeps beside the runs (its board's totals, and its runs at each score,
# which ranks are added up from) are the stored runs' own, and so are the ranks of single runs.
kept=$(sql "SELECT 't ' || version || ' ' || runs FROM board_totals UNION ALL
            SELECT 's ' || version || ' ' || score || ' ' || runs FROM board_scores ORDER BY 1")
counted=$(sql "SELECT 't ' || version || ' ' || COUNT(*) FROM runs WHERE status = 'verified'
                 GROUP BY version UNION ALL
               SELECT 's ' || version || ' ' || score || ' ' || COUNT(*) FROM runs
                 WHERE status = 'verified' GROUP BY version, score ORDER BY 1")
[ "$kept" = "$counted" ] ||
  bad "the store's counts differ from its runs: $(diff <(echo "$kept") <(echo "$counted") | head -4)"
while read -r run _ rank; do
  got=$(curl -s --max-time 10 "http://127.0.0.1:$port/api/v1/runs/$run" |
    python3 -c 'import json, sys; print(json.load(sys.stdin).get("rank"))')
  [ "$got" = "$rank" ] || bad "run $run is ranked $got alone and $rank on the board"
done < <(awk 'NR % 50 == 1' "$tmp/worked_out")
[ "$verified" -gt 0 ] || bad "no run was verified"
[ $fail = 0 ] && say "ok: every accepted run settled once, the board is the stored runs' board"
exit $fail
