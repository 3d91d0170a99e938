#!/usr/bin/env bash
# Starts and stops the database servers the library's tests use: one
# PostgreSQL 15 and one MariaDB server, each in a fresh temporary directory,
# reachable only through Unix sockets there (no TCP port is opened), each
# running as an unprivileged user.
#
#   db-servers.sh start STATE      start both; write STATE/env (see below)
#   db-servers.sh stop STATE       stop both and remove their directories
#   db-servers.sh stop-pg STATE    stop / start PostgreSQL alone (the tests
#   db-servers.sh start-pg STATE   use it to show a server going away)
#   db-servers.sh restart-pg|restart-maria|restart-firebird STATE fast|immediate
#                                  shut one server down (immediate: no
#                                  goodbye to its clients, as a crash) and
#                                  start it again
#   db-servers.sh pause-pg|pause-maria|pause-firebird|resume-pg|resume-maria|resume-firebird STATE
#                                  stop (SIGSTOP) or resume (SIGCONT) every
#                                  process of one server, as a hung host
#
#   db-servers.sh kill-galera-node|start-galera-node STATE N
#                                  kill node N (1-3) of the Galera cluster
#                                  with SIGKILL / start it again and wait
#                                  until it is synced with the others
#
#   db-servers.sh kill-pg-primary STATE
#                                  crash node 1 of the PostgreSQL pair
#                                  (immediate shutdown, no goodbye to clients)
#   db-servers.sh promote-pg-standby STATE [keep-sync]
#                                  promote node 2 to primary; with keep-sync
#                                  it still requires a synchronous standby,
#                                  which it never gets, so that every COMMIT
#                                  on it waits
#   db-servers.sh pause-pg-standby|resume-pg-standby STATE
#                                  stop (SIGSTOP) or resume every process of
#                                  node 2: a COMMIT on the primary then waits
#   db-servers.sh renew-pg-pair STATE
#                                  a fresh pair: node 1 primary, node 2 its
#                                  synchronous standby
#
# start also starts a three-node MariaDB Galera cluster: every node takes
# writes, on the loopback address only (SQL ports 3311-3313, group
# communication 14561-14563, state transfers 14571-14573 and 14581-14583);
# and a PostgreSQL pair on the loopback address: node 1 (port 5441) the
# primary, node 2 (port 5442) a hot standby that streams from it and that
# every COMMIT on the primary waits for (a synchronous standby); and a
# Firebird 3 server on the loopback address (port 3051) with a private root
# (its own configuration, security database and lock folder), running as
# an unprivileged user.
#
# STATE/env holds shell assignments the tests read:
#   PG_SOCKET_DIR, PG_PORT, PG_USER, PG_DATABASE
#   MARIADB_SOCKET, MARIADB_USER, MARIADB_PASSWORD, MARIADB_DATABASE
#   GALERA_SERVERS (host:port,...), GALERA_SOCKET1..3
#   PG_PAIR_SERVERS (host,host), PG_PAIR_PORTS (port,port)
#   FIREBIRD_DATABASE (host/port:path), FIREBIRD_USER, FIREBIRD_PASSWORD
set -euo pipefail

usage="usage: db-servers.sh start|stop|stop-pg|start-pg|restart-pg|restart-maria|restart-firebird|pause-pg|resume-pg|pause-maria|resume-maria|pause-firebird|resume-firebird|kill-galera-node|start-galera-node|kill-pg-primary|promote-pg-standby|pause-pg-standby|resume-pg-standby|renew-pg-pair STATE [fast|immediate|N|keep-sync]"
command=${1:?$usage}
state=${2:?$usage}
mode=${3:-fast}
mkdir -p "$state"
state=$(cd "$state" && pwd)

pg_bin=/usr/lib/postgresql/15/bin
pg_port=5432
db_user=tavrix
db_name=tavrix
maria_password=tavrix

# As root the servers run as their own system users; otherwise as the caller.
as_user() {
  local user=$1
  shift
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u "$user" -- "$@"
  else
    "$@"
  fi
}

pg_user_name() { if [[ $(id -u) -eq 0 ]]; then echo postgres; else id -un; fi; }
maria_user_name() { if [[ $(id -u) -eq 0 ]]; then echo mysql; else id -un; fi; }

start_pg() {
  local root=$1
  as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$root/pg/data" -l "$root/pg/server.log" -w -t 60 \
    -o "-k $root/pg -c listen_addresses= -p $pg_port -c fsync=off" start >/dev/null
}

stop_pg() {
  local root=$1 how=${2:-fast}
  if [[ -f $root/pg/data/postmaster.pid ]]; then
    as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$root/pg/data" -m "$how" -w -t 60 stop >/dev/null || true
  fi
}

# The postmaster and its children (every process of the server); the
# data directory defaults to the single server's.
pg_pids() {
  local root=$1 data=${2:-$1/pg/data} pid
  pid=$(head -1 "$data/postmaster.pid")
  echo "$pid" $(pgrep -P "$pid" || true)
}

start_maria() {
  local root=$1
  as_user "$(maria_user_name)" mariadbd --no-defaults --datadir="$root/maria/data" \
    --socket="$root/maria/mysqld.sock" --pid-file="$root/maria/mysqld.pid" --skip-networking \
    --log-error="$root/maria/server.log" --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci </dev/null >/dev/null 2>&1 &
  wait_for_maria "$root" $!
}

# Stops the mariadbd of a pid file (immediate: SIGKILL, as a crash) and
# waits until it is gone.
stop_mariadbd() {
  local pidfile=$1 how=${2:-fast} pid
  [[ -f $pidfile ]] || return 0
  pid=$(cat "$pidfile")
  kill -CONT "$pid" 2>/dev/null || true
  if [[ $how == immediate ]]; then
    kill -9 "$pid" 2>/dev/null || true
  else
    kill "$pid" 2>/dev/null || true
  fi
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

stop_maria() { stop_mariadbd "$1/maria/mysqld.pid" "${2:-fast}"; }

wait_for_maria() {
  local root=$1 pid=$2
  for _ in $(seq 1 300); do
    if mariadb-admin --socket="$root/maria/mysqld.sock" -u root ping >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "db-servers: MariaDB did not start; its log:" >&2
  cat "$root/maria/server.log" >&2 || true
  return 1
}

galera_node_config() {
  local root=$1 n=$2 dir=$1/galera/n$2
  cat >"$dir/my.cnf" <<CNF
[mariadbd]
datadir=$dir/data
socket=$dir/mysqld.sock
pid-file=$dir/mysqld.pid
log-error=$dir/server.log
port=331$n
bind-address=127.0.0.1
innodb-buffer-pool-size=32M
innodb-log-file-size=16M
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
binlog_format=ROW
innodb_autoinc_lock_mode=2
default_storage_engine=InnoDB
wsrep_on=ON
wsrep_provider=/usr/lib/galera/libgalera_smm.so
wsrep_cluster_name=tavrix
wsrep_cluster_address=gcomm://127.0.0.1:14561,127.0.0.1:14562,127.0.0.1:14563
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:1456$n
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:1456$n;ist.recv_addr=127.0.0.1:1457$n;gcache.size=32M"
wsrep_sst_receive_address=127.0.0.1:1458$n
wsrep_sst_method=rsync
CNF
}

# Starts node n (the first of a new cluster with --wsrep-new-cluster) and
# waits until it is synced with the others.
start_galera_node() {
  local root=$1 n=$2 first=${3:-} dir=$1/galera/n$2 state=""
  rm -f "$dir/mysqld.pid"
  as_user "$(maria_user_name)" mariadbd --defaults-file="$dir/my.cnf" $first </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 240); do
    state=$(mariadb --socket="$dir/mysqld.sock" -u root -N -e \
      "show status like 'wsrep_local_state_comment'" 2>/dev/null | awk '{print $2}') || true
    [[ $state == Synced ]] && return 0
    sleep 0.25
  done
  echo "db-servers: Galera node $n did not join its cluster; its log:" >&2
  tail -40 "$dir/server.log" >&2 || true
  return 1
}

kill_galera_node() { stop_mariadbd "$1/galera/n$2/mysqld.pid" immediate; }

start_galera() {
  local root=$1 n
  for n in 1 2 3; do
    mkdir -p "$root/galera/n$n/data"
    galera_node_config "$root" "$n"
    chown -R "$(maria_user_name)" "$root/galera/n$n"
  done
  as_user "$(maria_user_name)" mariadb-install-db --defaults-file="$root/galera/n1/my.cnf" \
    --user="$(maria_user_name)" --auth-root-authentication-method=socket --skip-test-db \
    >"$root/galera/install.log" 2>&1 || {
    cat "$root/galera/install.log" >&2
    return 1
  }
  start_galera_node "$root" 1 --wsrep-new-cluster
  mariadb --socket="$root/galera/n1/mysqld.sock" -u root <<SQL
CREATE DATABASE $db_name;
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$maria_password';
GRANT ALL ON *.* TO '$db_user'@'127.0.0.1';
SQL
  # The others join by a state transfer from the first.
  start_galera_node "$root" 2
  start_galera_node "$root" 3
}

stop_galera() {
  local n
  for n in 3 2 1; do stop_mariadbd "$1/galera/n$n/mysqld.pid"; done
}

# The PostgreSQL pair: node n listens on 127.0.0.1:544n, its data under
# ROOT/pgpair/n<n>.  Node 1 starts as the primary and requires node 2 (its
# application_name pg2) as a synchronous standby; node 2 starts from a
# base backup of node 1 and streams from it.
pg_pair_node_start() {
  local root=$1 n=$2 extra=${3:-} dir=$1/pgpair/n$2
  as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses=127.0.0.1 -p 544$n -c fsync=off -c wal_keep_size=64MB $extra" \
    start >/dev/null
}

pg_pair_node_stop() {
  local dir=$1/pgpair/n$2 how=${3:-fast}
  if [[ -f $dir/data/postmaster.pid ]]; then
    as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$dir/data" -m "$how" -w -t 60 stop >/dev/null || true
  fi
}

stop_pg_pair() {
  if [[ -f $1/pgpair/n2/data/postmaster.pid ]]; then
    kill -CONT $(pg_pids "$1" "$1/pgpair/n2/data") 2>/dev/null || true
  fi
  pg_pair_node_stop "$1" 2 immediate
  pg_pair_node_stop "$1" 1 immediate
}

start_pg_pair() {
  local root=$1
  stop_pg_pair "$root"
  rm -rf "$root/pgpair"
  mkdir -p "$root/pgpair/n1" "$root/pgpair/n2"
  chown -R "$(pg_user_name)" "$root/pgpair"
  as_user "$(pg_user_name)" "$pg_bin/initdb" -D "$root/pgpair/n1/data" -U "$db_user" -A trust \
    -E UTF8 --locale=C.UTF-8 >"$root/pgpair/initdb.log" 2>&1 || {
    cat "$root/pgpair/initdb.log" >&2
    return 1
  }
  pg_pair_node_start "$root" 1
  # The database is there before the standby is copied, so the standby has
  # it from its first moment.
  as_user "$(pg_user_name)" "$pg_bin/createdb" -h 127.0.0.1 -p 5441 -U "$db_user" "$db_name"
  as_user "$(pg_user_name)" "$pg_bin/pg_basebackup" -h 127.0.0.1 -p 5441 -U "$db_user" \
    -D "$root/pgpair/n2/data" -R -X stream -c fast >"$root/pgpair/basebackup.log" 2>&1 || {
    cat "$root/pgpair/basebackup.log" >&2
    return 1
  }
  echo "primary_conninfo = 'host=127.0.0.1 port=5441 user=$db_user application_name=pg2'" \
    >>"$root/pgpair/n2/data/postgresql.auto.conf"
  pg_pair_node_start "$root" 2
  # From now on every COMMIT on the primary waits for the standby.  The
  # setting lives in the primary's own configuration only: a promoted
  # standby does not wait for a standby of its own.
  as_user "$(pg_user_name)" "$pg_bin/psql" -h 127.0.0.1 -p 5441 -U "$db_user" -d postgres -q \
    -c "ALTER SYSTEM SET synchronous_standby_names = 'pg2'" -c "SELECT pg_reload_conf()" >/dev/null
  local synced=""
  for _ in $(seq 1 120); do
    synced=$(as_user "$(pg_user_name)" "$pg_bin/psql" -h 127.0.0.1 -p 5441 -U "$db_user" -d postgres \
      -Atc "select sync_state from pg_stat_replication where application_name = 'pg2'" 2>/dev/null) || true
    [[ $synced == sync ]] && break
    sleep 0.25
  done
  if [[ $synced != sync ]]; then
    echo "db-servers: the PostgreSQL standby did not become synchronous; its log:" >&2
    tail -20 "$root/pgpair/n2/server.log" >&2 || true
    return 1
  fi
}

# Promotes node 2; with keep-sync it first comes to require a synchronous
# standby of its own (pg1, which never attaches to it).
promote_pg_standby() {
  local root=$1 keep=${2:-} dir=$1/pgpair/n2
  if [[ $keep == keep-sync ]]; then
    echo "synchronous_standby_names = 'pg1'" >>"$dir/data/postgresql.auto.conf"
    as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$dir/data" reload >/dev/null
  fi
  as_user "$(pg_user_name)" "$pg_bin/pg_ctl" -D "$dir/data" -w -t 60 promote >/dev/null
}

# Firebird: a server of its own (Debian's firebird3.0-server binary, not
# its service) on the loopback address, port 3051, with a private root: its
# own firebird.conf, security database (SYSDBA with a password) and lock
# folder, and databases only in its data folder.
fb_home=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/firebird/3.0
fb_port=3051
fb_password=tavrix
fb_user_name() { if [[ $(id -u) -eq 0 ]]; then echo firebird; else id -un; fi; }


# Whether a process runs (a zombie that no one reaps does not).
running() { [[ -r /proc/$1/stat ]] && [[ $(cut -d' ' -f3 "/proc/$1/stat") != Z ]]; }

start_fb() {
  local root=$1 pid
  (
    export FIREBIRD=$root/firebird FIREBIRD_LOCK=$root/firebird/lock
    exec 0</dev/null >>"$root/firebird/server.log" 2>&1
    # setpriv changes the user and execs: the pid is the server's own.
    if [[ $(id -u) -eq 0 ]]; then
      setpriv --reuid="$(fb_user_name)" --regid="$(fb_user_name)" --init-groups /usr/sbin/firebird &
    else
      /usr/sbin/firebird &
    fi
    echo $! >"$root/firebird/server.pid"
  )
  pid=$(cat "$root/firebird/server.pid")
  for _ in $(seq 1 150); do
    if (exec 3<>/dev/tcp/127.0.0.1/$fb_port) 2>/dev/null; then return 0; fi
    running "$pid" || break
    sleep 0.2
  done
  echo "db-servers: Firebird did not start; its log:" >&2
  cat "$root/firebird/server.log" >&2 || true
  return 1
}

# Stops the Firebird server (immediate: SIGKILL, as a crash) and waits
# until it is gone.
stop_fb() {
  local root=$1 how=${2:-fast} pid
  [[ -s $root/firebird/server.pid ]] || return 0
  pid=$(cat "$root/firebird/server.pid")
  kill -CONT "$pid" 2>/dev/null || true
  if [[ $how == immediate ]]; then kill -9 "$pid" 2>/dev/null || true; else kill "$pid" 2>/dev/null || true; fi
  for _ in $(seq 1 50); do
    running "$pid" || break
    sleep 0.1
  done
  if running "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
  for _ in $(seq 1 50); do
    running "$pid" || break
    sleep 0.1
  done
  rm -f "$root/firebird/server.pid"
}

make_fb() {
  local root=$1 dir=$1/firebird
  mkdir -p "$dir/lock" "$dir/data"
  for part in firebird.msg plugins intl plugins.conf; do ln -sfn "$fb_home/$part" "$dir/$part"; done
  cat >"$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $fb_port
RemoteBindAddress = 127.0.0.1
IpcName = tavrix_fb_$fb_port
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
UserManager = Srp
DatabaseAccess = Restrict $dir/data
CONF
  cat >"$dir/security.sql" <<SQL
create database '$dir/security3.fdb';
input /usr/share/firebird/3.0/security.sql;
create user SYSDBA password '$fb_password' using plugin Srp;
commit;
SQL
  env FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA -i "$dir/security.sql" \
    >"$dir/security.log" 2>&1 || {
    cat "$dir/security.log" >&2
    return 1
  }
  chown -R "$(fb_user_name)" "$dir"
  start_fb "$root"
  cat >"$dir/create.sql" <<SQL
create database '127.0.0.1/$fb_port:$dir/data/tavrix.fdb' user 'SYSDBA' password '$fb_password'
  default character set utf8;
SQL
  isql-fb -q -i "$dir/create.sql" >"$dir/create.log" 2>&1 || {
    cat "$dir/create.log" >&2
    return 1
  }
}

start() {
  if [[ -f $state/root ]]; then stop; fi
  local root
  root=$(mktemp -d /tmp/hvdb.XXXXXX)
  chmod 755 "$root"
  echo "$root" >"$state/root"

  # PostgreSQL: a new cluster, trust authentication on its socket only.
  mkdir -p "$root/pg"
  chown "$(pg_user_name)" "$root/pg"
  as_user "$(pg_user_name)" "$pg_bin/initdb" -D "$root/pg/data" -U "$db_user" -A trust -E UTF8 \
    --locale=C.UTF-8 >"$root/pg/initdb.log" 2>&1 || {
    cat "$root/pg/initdb.log" >&2
    return 1
  }
  start_pg "$root"
  as_user "$(pg_user_name)" "$pg_bin/createdb" -h "$root/pg" -p "$pg_port" -U "$db_user" "$db_name"

  # MariaDB: a new data directory, no networking, a user with a password.
  mkdir -p "$root/maria"
  chown "$(maria_user_name)" "$root/maria"
  mariadb-install-db --no-defaults --user="$(maria_user_name)" --datadir="$root/maria/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$root/maria/install.log" 2>&1 || {
    cat "$root/maria/install.log" >&2
    return 1
  }
  start_maria "$root"
  mariadb --socket="$root/maria/mysqld.sock" -u root <<SQL
CREATE DATABASE $db_name;
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$maria_password';
GRANT ALL ON *.* TO '$db_user'@'localhost';
SQL

  start_galera "$root"
  start_pg_pair "$root"
  make_fb "$root"

  cat >"$state/env" <<ENV
PG_SOCKET_DIR=$root/pg
PG_PORT=$pg_port
PG_USER=$db_user
PG_DATABASE=$db_name
MARIADB_SOCKET=$root/maria/mysqld.sock
MARIADB_USER=$db_user
MARIADB_PASSWORD=$maria_password
MARIADB_DATABASE=$db_name
GALERA_SERVERS=127.0.0.1:3311,127.0.0.1:3312,127.0.0.1:3313
GALERA_SOCKET1=$root/galera/n1/mysqld.sock
GALERA_SOCKET2=$root/galera/n2/mysqld.sock
GALERA_SOCKET3=$root/galera/n3/mysqld.sock
PG_PAIR_SERVERS=127.0.0.1,127.0.0.1
PG_PAIR_PORTS=5441,5442
FIREBIRD_DATABASE=127.0.0.1/$fb_port:$root/firebird/data/tavrix.fdb
FIREBIRD_USER=SYSDBA
FIREBIRD_PASSWORD=$fb_password
ENV
  echo "db-servers: PostgreSQL, MariaDB, a three-node Galera cluster, a PostgreSQL primary with its standby and Firebird running under $root"
}

stop() {
  [[ -f $state/root ]] || return 0
  local root
  root=$(cat "$state/root")
  # Stopped processes cannot stop: resume them first.
  [[ -f $root/pg/data/postmaster.pid ]] && kill -CONT $(pg_pids "$root") 2>/dev/null || true
  [[ -f $root/maria/mysqld.pid ]] && kill -CONT "$(cat "$root/maria/mysqld.pid")" 2>/dev/null || true
  stop_pg "$root"
  stop_maria "$root"
  stop_galera "$root"
  stop_pg_pair "$root"
  stop_fb "$root"
  case $root in /tmp/hvdb.*) rm -rf "$root" ;; esac
  rm -f "$state/root" "$state/env"
  echo "db-servers: stopped"
}

case $command in
  start) start ;;
  stop) stop ;;
  stop-pg) stop_pg "$(cat "$state/root")" ;;
  start-pg) start_pg "$(cat "$state/root")" ;;
  restart-pg)
    stop_pg "$(cat "$state/root")" "$mode"
    start_pg "$(cat "$state/root")"
    ;;
  restart-maria)
    stop_maria "$(cat "$state/root")" "$mode"
    start_maria "$(cat "$state/root")"
    ;;
  kill-galera-node) kill_galera_node "$(cat "$state/root")" "$mode" ;;
  start-galera-node) start_galera_node "$(cat "$state/root")" "$mode" ;;
  kill-pg-primary) pg_pair_node_stop "$(cat "$state/root")" 1 immediate ;;
  promote-pg-standby) promote_pg_standby "$(cat "$state/root")" "${3:-}" ;;
  renew-pg-pair) start_pg_pair "$(cat "$state/root")" ;;
  pause-pg-standby) kill -STOP $(pg_pids "$(cat "$state/root")" "$(cat "$state/root")/pgpair/n2/data") ;;
  resume-pg-standby) kill -CONT $(pg_pids "$(cat "$state/root")" "$(cat "$state/root")/pgpair/n2/data") ;;
  pause-pg) kill -STOP $(pg_pids "$(cat "$state/root")") ;;
  resume-pg) kill -CONT $(pg_pids "$(cat "$state/root")") ;;
  restart-firebird)
    stop_fb "$(cat "$state/root")" "$mode"
    start_fb "$(cat "$state/root")"
    ;;
  pause-firebird) kill -STOP "$(cat "$(cat "$state/root")/firebird/server.pid")" ;;
  resume-firebird) kill -CONT "$(cat "$(cat "$state/root")/firebird/server.pid")" ;;
  pause-maria) kill -STOP "$(cat "$(cat "$state/root")/maria/mysqld.pid")" ;;
  resume-maria) kill -CONT "$(cat "$(cat "$state/root")/maria/mysqld.pid")" ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
