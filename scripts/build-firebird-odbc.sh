#!/usr/bin/env bash
# Builds the Firebird ODBC driver carried in third_party/ against Debian's
# Firebird 3 headers, installs it as /usr/local/lib/tavrix/libOdbcFb.so and
# registers it in /etc/odbcinst.ini as the driver "Firebird".  Skips the
# build when the installed driver was built from the same sources (a stamp
# of their checksum lies beside it).  Needs firebird-dev, the boost headers,
# cmake and a compiler (scripts/setup.sh installs them first).
set -euo pipefail
cd "$(dirname "$0")/.."

source_dir=third_party/firebird-odbc-driver
compat=$PWD/third_party/firebird-odbc-build/firebird3-compat.h
ansi_only=$PWD/third_party/firebird-odbc-build/ansi-only.map
target_dir=/usr/local/lib/tavrix
driver=$target_dir/libOdbcFb.so
stamp=$target_dir/libOdbcFb.so.sources

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

sum=$( (cd third_party && find firebird-odbc-driver firebird-odbc-build -type f -print0 | sort -z |
  xargs -0 sha256sum) | sha256sum | cut -d' ' -f1)

if [[ ! -f $driver || ! -f $stamp || $(cat "$stamp") != "$sum" ]]; then
  echo "setup: building the Firebird ODBC driver (about a minute)"
  build=$(mktemp -d /tmp/fbodbc.XXXXXX)
  trap 'rm -rf "$build"' EXIT
  # No download (the headers are Debian's, no tests), no version from git
  # (the sources are not the driver's own repository here).
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DFIREBIRD_INCLUDE_DIR=/usr/include -DCMAKE_DISABLE_FIND_PACKAGE_Git=TRUE \
    -DCMAKE_CXX_FLAGS="-include $compat -w" -DCMAKE_C_FLAGS="-include $compat -w" \
    -DCMAKE_SHARED_LINKER_FLAGS="-Wl,--version-script=$ansi_only" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
  }
  cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || {
    tail -40 "$build/build.log" >&2
    exit 1
  }
  $sudo mkdir -p "$target_dir"
  $sudo install -m 0644 "$build/libOdbcFb.so" "$driver"
  echo "$sum" | $sudo tee "$stamp" >/dev/null
fi

# Registered as Debian's packages register the other drivers.
if ! odbcinst -q -d -n Firebird 2>/dev/null | grep -q "^Driver=$driver\$"; then
  template=$(mktemp)
  printf '[Firebird]\nDescription=Firebird ODBC driver (built from third_party/)\nDriver=%s\n' "$driver" >"$template"
  $sudo odbcinst -i -d -f "$template" >/dev/null
  rm -f "$template"
fi
