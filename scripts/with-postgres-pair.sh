#!/bin/sh
# A throw-away PostgreSQL pair: a primary and a standby that streams from it,
# each in a temporary folder, on 127.0.0.1 and two free ports from
# $VADAZORED_TEST_PG_PORT (default 56432) on.
#
#   scripts/with-postgres-pair.sh COMMAND [ARGS...]   the pair beside a command
#   scripts/with-postgres-pair.sh --start FOLDER      make and start it in FOLDER
#   scripts/with-postgres-pair.sh --stop FOLDER       stop it and remove FOLDER
#
# VADAZORED_TEST_PG_STANDBY=sync (default) makes the standby synchronous
# (synchronous_standby_names on the primary, synchronous_commit as
# VADAZORED_TEST_PG_COMMIT says, default on): a commit returns once the
# standby has it on disk. =async leaves it asynchronous. The standby itself
# is started without synchronous_standby_names, so that once promoted it
# commits on its own. VADAZORED_TEST_PG_FSYNC as for with-postgres.sh.
#
# The command (or the output of --start, one NAME=VALUE a line) gets
#   VADAZORED_TEST_PG          the primary, as with-postgres.sh gives it
#   VADAZORED_TEST_PG_PRIMARY  the same
#   VADAZORED_TEST_PG_STANDBY_SERVER  the standby
#   VADAZORED_TEST_PG_PAIR     both: host=127.0.0.1,127.0.0.1 port=P,S
# As root (CI) the servers run as the user postgres. Needs the Debian package
# postgresql.
set -eu

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with-postgres-pair.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2
  exit 1
fi
as_owner=""
[ "$(id -u)" -eq 0 ] && as_owner="runuser -u postgres --"

stop_pair() {
  for node in standby primary; do
    if [ -f "$1/$node/postmaster.pid" ]; then
      $as_owner "$bindir/pg_ctl" -D "$1/$node" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$1"
}

# Starts the server of folder $1 on the first free port from $2; prints it.
start_node() {
  node=$1
  port=$2
  last=$((port + 20))
  while [ "$port" -le "$last" ]; do
    if $as_owner "$bindir/pg_ctl" -D "$dir/$node" -l "$dir/$node.log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir \
             -c fsync=$fsync -c full_page_writes=$fsync -c max_connections=100 $3" start >/dev/null 2>&1; then
      echo "$port"
      return 0
    fi
    # A port another server holds: the next one.
    port=$((port + 1))
  done
  echo "with-postgres-pair.sh: the $node did not start:" >&2
  cat "$dir/$node.log" >&2
  return 1
}

start_pair() {
  dir=$1
  mkdir -p "$dir" || return 1
  if [ -n "$as_owner" ]; then chown postgres: "$dir" || return 1; fi
  fsync=${VADAZORED_TEST_PG_FSYNC:-off}
  mode=${VADAZORED_TEST_PG_STANDBY:-sync}
  commit=${VADAZORED_TEST_PG_COMMIT:-on}
  first=${VADAZORED_TEST_PG_PORT:-56432}

  $as_owner "$bindir/initdb" -D "$dir/primary" -U postgres --auth=trust --encoding=UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  # wal_log_hints: the old primary can be brought back with pg_rewind.
  printf 'wal_log_hints = on\nsynchronous_commit = %s\n' "$commit" >>"$dir/primary/postgresql.conf" || return 1
  if [ "$mode" = sync ]; then
    primary_sync="-c synchronous_standby_names=standby1"
  else
    primary_sync="-c synchronous_standby_names="
  fi
  primary_port=$(start_node primary "$first" "$primary_sync") || return 1

  $as_owner "$bindir/pg_basebackup" -D "$dir/standby" -R -X stream -c fast \
    -d "host=127.0.0.1 port=$primary_port user=postgres application_name=standby1" \
    >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; return 1; }
  standby_port=$(start_node standby $((primary_port + 1)) "-c synchronous_standby_names=") || return 1

  # The standby streams (and, when synchronous, is the one the primary waits
  # for) before anything is written.
  want=async
  [ "$mode" = sync ] && want=sync
  tries=0
  until [ "$($as_owner "$bindir/psql" -XAtq -h 127.0.0.1 -p "$primary_port" -U postgres -d postgres -c \
            "SELECT sync_state FROM pg_stat_replication WHERE application_name = 'standby1' AND state = 'streaming'" \
            2>/dev/null)" = "$want" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
      echo "with-postgres-pair.sh: the standby does not stream:" >&2
      cat "$dir/standby.log" >&2
      return 1
    fi
    sleep 0.1
  done

  echo "VADAZORED_TEST_PG=host=127.0.0.1 port=$primary_port user=postgres dbname=postgres"
  echo "VADAZORED_TEST_PG_PRIMARY=host=127.0.0.1 port=$primary_port user=postgres dbname=postgres"
  echo "VADAZORED_TEST_PG_STANDBY_SERVER=host=127.0.0.1 port=$standby_port user=postgres dbname=postgres"
  echo "VADAZORED_TEST_PG_PAIR=host=127.0.0.1,127.0.0.1 port=$primary_port,$standby_port user=postgres dbname=postgres"
}

case "${1:-}" in
--start)
  [ $# -eq 2 ] || { echo "usage: $0 --start FOLDER" >&2; exit 2; }
  start_pair "$2" || { stop_pair "$2"; exit 1; }
  ;;
--stop)
  [ $# -eq 2 ] || { echo "usage: $0 --stop FOLDER" >&2; exit 2; }
  stop_pair "$2"
  ;;
"")
  echo "usage: $0 COMMAND [ARGS...] | --start FOLDER | --stop FOLDER" >&2
  exit 2
  ;;
*)
  pair=$(mktemp -d "${TMPDIR:-/tmp}/vadazored-pgpair.XXXXXX")
  trap 'stop_pair "$pair"' EXIT
  trap 'exit 130' INT TERM
  settings=$(start_pair "$pair") || exit 1
  while IFS= read -r line; do
    export "${line%%=*}=${line#*=}"
  done <<EOF
$settings
EOF
  echo "with-postgres-pair.sh: primary and ${VADAZORED_TEST_PG_STANDBY:-sync} standby: $VADAZORED_TEST_PG_PAIR"
  set +e
  "$@"
  status=$?
  set -e
  exit $status
  ;;
esac
