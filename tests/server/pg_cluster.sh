#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL 15 server: a cluster made with initdb in a
# temporary folder, as an unprivileged user (nobody, when run as root), listening only on a Unix
# socket in that folder, stopped and removed at the end. The command gets SV_TEST_PG (the URL of
# its "postgres" database) and SV_TEST_PG_STOP / SV_TEST_PG_START (shell commands that stop and
# start the server again, for the tests of a store that goes away). When the server cannot
# start, this fails: nothing is skipped.
# Usage: pg_cluster.sh COMMAND [ARGS...]
set -u
bindir=${SV_PG_BINDIR:-/usr/lib/postgresql/15/bin}
say() { echo "pg_cluster: $*" >&2; }
[ $# -gt 0 ] || { say "usage: pg_cluster.sh COMMAND [ARGS...]"; exit 2; }
[ -x "$bindir/initdb" ] || { say "no PostgreSQL 15 in $bindir (scripts/deps.sh installs postgresql-15)"; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/sv-pg.XXXXXX") || exit 1
chmod 755 "$dir"
as=()
if [ "$(id -u)" = 0 ]; then
  user=nobody
  chown nobody "$dir"
  as=(runuser -u nobody --)
else
  user=$(id -un)
fi
ctl() { "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" "$@"; }
cleanup() {
  ctl -m immediate -w stop >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT

if ! "${as[@]}" "$bindir/initdb" -D "$dir/data" -U "$user" -A trust -E UTF8 --no-sync \
  >"$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  say "initdb failed"
  exit 1
fi
# Only a socket in our own folder: no port is taken on the machine, and nothing else reaches it.
opts="-c listen_addresses='' -k $dir -p 5432 -c fsync=off -c max_connections=200"
if ! ctl -l "$dir/server.log" -o "$opts" -w -t 60 start >/dev/null; then
  cat "$dir/server.log" >&2
  say "the server did not start"
  exit 1
fi
export SV_TEST_PG="postgresql:///postgres?host=$dir&port=5432&user=$user"
q=$(printf '%q ' "${as[@]}" "$bindir/pg_ctl" -D "$dir/data")
export SV_TEST_PG_STOP="$q -m fast -w stop >/dev/null"
export SV_TEST_PG_START="$q -l $dir/server.log -o \"$opts\" -w -t 60 start >/dev/null"
"$@"
rc=$?
[ $rc = 0 ] || { say "the command failed (exit $rc); the server's log:"; tail -20 "$dir/server.log" >&2; }
exit $rc
