#!/usr/bin/env bash
# Installs what building, testing and cross-building need (Debian packages).
# Idempotent: installs only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libxml2-dev clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql odbc-mariadb
  postgresql-15 mariadb-server mariadb-client libsqlite3-dev galera-4 rsync
  firebird3.0-utils firebird3.0-server-core firebird3.0-server firebird-dev libboost1.74-dev
  doxygen python3 libcli11-dev nlohmann-json3-dev
)

# The 32-bit half, for the shipped 32-bit program under Wine's 64-bit
# prefix (WoW64): Wine's 32-bit package, and the 32-bit driver manager and
# SQLite driver that its 32-bit ODBC32 loads.  Only those libraries:
# unixodbc:i386 would replace the 64-bit tools (isql, odbcinst).
packages+=(wine32:i386 libodbc2:i386 libodbcinst2:i386 libsqliteodbc:i386)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  if ! $sudo apt-get install -y -q "${missing[@]}"; then
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
  fi
fi

# The 64-bit ODBC tools are still the 64-bit ones (ELF class 2).
for tool in isql odbcinst; do
  path=$(command -v "$tool" || true)
  if [[ -z $path || $(od -An -tx1 -j4 -N1 "$path" | tr -d ' ') != 02 ]]; then
    echo "setup: the 64-bit $tool is missing or was replaced by another architecture's" >&2
    exit 1
  fi
done

# The Firebird ODBC driver, which no package ships: built from the sources
# in third_party/ once, and registered as the driver "Firebird".
"$(dirname "$0")/build-firebird-odbc.sh"
