#!/usr/bin/env bash
# The library's demo: builds tavrix_demo and runs it under build/tavrix-demo
# on a copy of demo/tavrix (the order-entry schema, its data-source files
# and default rows) through ODBC, against SQLite (the default) or, with
# --engine firebird, Firebird's embedded engine, with a data source this
# script writes into its own odbc.ini.  Every run starts from a new
# database; the library's log is left in build/tavrix-demo/root/logs.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=sqlite
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=${2:-}; shift 2 || { echo "--engine needs sqlite or firebird" >&2; exit 2; } ;;
    --engine=*) engine=${1#--engine=}; shift ;;
    *) echo "usage: scripts/demo-tavrix.sh [--engine sqlite|firebird]" >&2; exit 2 ;;
  esac
done
case "$engine" in
  sqlite | firebird) ;;
  *) echo "demo-tavrix: no engine $engine (sqlite or firebird)" >&2; exit 2 ;;
esac
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target tavrix_demo >/dev/null

demo=$PWD/build/tavrix-demo
rm -rf "$demo"
mkdir -p "$demo/odbc" "$demo/run" "$demo/root/logs"
cp -r demo/tavrix/data "$demo/root/data"

# The machine's drivers, and one data source: a database file of the demo.
cp /etc/odbcinst.ini "$demo/odbc/odbcinst.ini"
export ODBCSYSINI=$demo/odbc ODBCINI=$demo/odbc/odbc.ini
if [ "$engine" = firebird ]; then
  cat >"$ODBCINI" <<INI
[tavrix_demo]
Driver=Firebird
Dbname=$demo/orders.fdb
Charset=UTF8
User=SYSDBA
INI
  sed -i 's/ NULL NULL x demo ODBC SQLITE / SYSDBA NULL x demo ODBC FIREBIRD /' \
    "$demo/root/data/connparams.txt"
  # The embedded engine opens only a database that exists: the driver makes
  # it (in UTF8) on a first connection that asks for it.
  echo "select 1 from rdb\$database;" |
    isql -b -k "DRIVER={Firebird};CREATE_DB=$demo/orders.fdb;CHARSET=UTF8;UID=SYSDBA" >/dev/null
else
  cat >"$ODBCINI" <<INI
[tavrix_demo]
Driver=SQLite3
Database=$demo/orders.db
INI
fi

# Run from a directory without ../data, so the files come from the root.
cd "$demo/run"
"$OLDPWD/build/release/tavrix_demo" "$demo/root"
