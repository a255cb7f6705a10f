#!/usr/bin/env bash
# cpp-httplib (what star-volley-board is built on) against Boost.Beast, answering the same board
# page from memory as the server answers it from its page cache, loaded the same way as the board
# bench's reads (bench/board/board_load.cpp: CLIENTS kept-alive clients on 127.0.0.1 for SECONDS).
# Only the HTTP library's own cost is compared: no store, no JSON made per request. Then the same
# number of clients hold their connections open, idle, and the server's CPU time is measured.
#  - httplib: a thread for each connection (256, as many as the server makes for 200 clients);
#  - Beast: one io_context run by a thread a core, and by 2 threads (a 2-core machine).
# The comparison program is not part of the product: it is built here with g++ and needs
# libboost-dev, which the build does not.
# Usage: bench/http_compare.sh [BUILD_DIR] [SECONDS] [CLIENTS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
seconds=${2:-10}
clients=${3:-200}
load="$build/bench/sv_board_load"
[ -x "$load" ] || { echo "http compare: $load missing; build the release preset first" >&2; exit 1; }
[ -f /usr/include/boost/beast.hpp ] ||
  { echo "http compare: needs Boost.Beast (apt-get install libboost-dev)" >&2; exit 1; }
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
bin="$tmp/sv_http_compare"
# shellcheck disable=SC2046
# (Boost 1.74's asio uses std::exchange without including <utility>.)
g++ -std=c++20 -O2 -DNDEBUG -pthread -include utility $(pkg-config --cflags cpp-httplib) \
  "$here/bench/board/http_compare.cpp" -o "$bin" $(pkg-config --libs cpp-httplib)

# A page of ten entries, as the server writes one.
{
  printf '{"entries":['
  for i in $(seq 10); do
    [ "$i" = 1 ] || printf ','
    printf '{"date":"2027-01-01T12:00:%02dZ","frames":36000,"name":"Player%d","rank":%d,' "$i" "$i" "$i"
    printf '"run":"%032x","score":%d}' "$i" $((100000 - i * 7))
  done
  printf '],"next":"%032x","total":1000000,"version":"0.1.0"}' 10
} >"$tmp/page.json"
echo "http compare: a page of $(stat -c %s "$tmp/page.json") bytes, $clients clients, $seconds s each"

# The server's CPU time so far (user and system), in clock ticks: what a request costs it, however
# busy the machine is.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

cores=$(nproc)
for run in "httplib 256" "beast $cores" "beast 2"; do
  set -- $run
  "$bin" "$1" "$tmp/page.json" "$2" $((seconds + 15)) >"$tmp/out" &
  pid=$!
  port=
  for _ in $(seq 100); do
    port=$(grep -o '127.0.0.1:[0-9]*' "$tmp/out" 2>/dev/null | cut -d: -f2 || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "http compare: $1 did not start" >&2; exit 1; }
  "$load" reads 127.0.0.1 "$port" "$clients" 2 >/dev/null # warm up
  before=$(cpu "$pid")
  line=$("$load" reads 127.0.0.1 "$port" "$clients" "$seconds")
  used=$(($(cpu "$pid") - before))
  answered=$(grep -o '[0-9]* answered' <<<"$line" | cut -d' ' -f1)
  echo "http compare: $1, $2 threads: $line"
  awk -v t="$used" -v hz="$(getconf CLK_TCK)" -v n="$answered" -v k="$1" 'BEGIN {
    printf "http compare: %s used %.1f s of CPU: %.1f us a request\n", k, t / hz, t / hz / n * 1e6 }'
  # Clients that keep their connections open between requests: 200 of them idle for 4 s (less
  # than the 5 s either server waits), and what the server spends on them meanwhile.
  before=$(cpu "$pid")
  python3 - "$port" "$clients" <<'PY'
import socket, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
held = []
for _ in range(n):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /api/v1/board HTTP/1.1\r\nHost: x\r\n\r\n")
    held.append(s)
for s in held:
    s.recv(65536)
time.sleep(4)
PY
  used=$(($(cpu "$pid") - before))
  awk -v t="$used" -v hz="$(getconf CLK_TCK)" -v k="$1" -v n="$clients" 'BEGIN {
    printf "http compare: %s, %d idle connections for 4 s: %.2f s of CPU\n", k, n, t / hz }'
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
