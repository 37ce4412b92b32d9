#!/bin/sh
# Runs a command beside a throw-away PostgreSQL cluster:
#   scripts/with-postgres.sh COMMAND [ARGS...]
# The cluster lives in a temporary folder, listens on 127.0.0.1 only, on the
# first free port from $VADAZORED_TEST_PG_PORT (default 55432) on, trusts
# local connections, and is stopped and removed when the command ends, however
# it ends. The command finds it through
#   VADAZORED_TEST_PG="host=127.0.0.1 port=... user=postgres dbname=postgres"
# As root (CI), the cluster runs as the user postgres, since PostgreSQL
# refuses to run as root. Needs the Debian package postgresql.
set -eu

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with-postgres.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vadazored-pg.XXXXXX")
as_owner=""
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_owner="runuser -u postgres --"
fi

stop_cluster() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    $as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM

$as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 \
  --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }

# A test cluster: no fsync (nothing in it needs to survive a crash of the
# machine; VADAZORED_TEST_PG_FSYNC=on for benchmark figures a shop would
# see), enough connections for several counters per test run.
fsync=${VADAZORED_TEST_PG_FSYNC:-off}
port=${VADAZORED_TEST_PG_PORT:-55432}
last=$((port + 9))
started=""
while [ "$port" -le "$last" ]; do
  if $as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir \
           -c fsync=$fsync -c full_page_writes=$fsync -c max_connections=100" start >/dev/null 2>&1; then
    started=yes
    break
  fi
  port=$((port + 1))
done
if [ -z "$started" ]; then
  echo "with-postgres.sh: the test cluster did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

export VADAZORED_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=postgres"
echo "with-postgres.sh: test cluster on 127.0.0.1:$port"
set +e
"$@"
status=$?
set -e
exit $status
