#!/usr/bin/env bash
# The long kill test of the world board (the suite's server_kills does 10): `serve` and two
# `verify` processes over a throwaway PostgreSQL, killed with SIGKILL KILLS times (default 100)
# at random moments under a steady upload load (RATE real runs a second, default 20); then every
# run answered 202 must end verified or refused, none counted twice, and the board must equal
# one worked out again from the stored runs. Loopback and a Unix socket only; about 0.5 s a kill.
# Usage: bench/board_kill.sh [KILLS] [BUILD_DIR] [RATE]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-100}
build=$(cd "${2:-build/release}" && pwd)
rate=${3:-20}
for f in "$build/star-volley-board" "$build/tests/sv_board_uploader"; do
  [ -x "$f" ] || { echo "board kill: $f missing; build the release preset first" >&2; exit 1; }
done
start=$(date +%s)
bash "$here/tests/server/pg_cluster.sh" bash "$here/tests/server/kill/kill.sh" \
  "$build/star-volley-board" "$build/tests/sv_board_uploader" "$kills" "$rate"
echo "board kill: $kills kills in $(($(date +%s) - start)) s"
