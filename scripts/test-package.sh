#!/usr/bin/env bash
# Installs libtavrix from a build tree into a temporary prefix and checks
# what a user gets: only the public headers, a shared library that exports
# exactly the operations they declare, and the example built as C++
# against the static library and as C11 against the shared one, through
# find_package(Tavrix) and through pkg-config; every program runs on the
# demo dictionary.
#   scripts/test-package.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
repo=$PWD
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing but include/tavrix is installed as headers.
installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
expected=$(git ls-files include/tavrix | sed 's|^include/||' | sort)
if [[ $installed != "$expected" ]]; then
  echo "package test: installed headers differ from include/tavrix:"
  diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi

# The shared library exports the declared operations and nothing else.
declared=$(grep -ohE '^TAVRIX_API [^(]*\b[A-Za-z_][A-Za-z0-9_]*\(' include/tavrix/*.h |
  sed -E 's/.*\b([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u)
exported=$(nm -D --defined-only "$prefix"/lib/libtavrix.so | awk '$2 ~ /[TWDBRV]/ {print $3}' | sort -u)
if [[ $declared != "$exported" ]]; then
  echo "package test: exported symbols differ from the public declarations:"
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi

example=examples/list_tables
pc="$prefix/lib/pkgconfig"
# pkg-config: C++ against the static library, C against the shared one.
# shellcheck disable=SC2046
g++ -std=c++17 -o "$prefix/list_tables_pc" "$example/list_tables.cpp" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs tavrix-static)
# shellcheck disable=SC2046
gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$prefix/list_tables_c_pc" "$example/list_tables.c" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs tavrix) -Wl,-rpath,"$prefix/lib"
# find_package
cmake -S "$example" -B "$prefix/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/build" >/dev/null

# ldd's output is kept first: with pipefail, grep -q leaving early would let
# ldd die of SIGPIPE and fail the pipeline.
if grep -q libtavrix <<<"$(ldd "$prefix/list_tables_pc" "$prefix/build/list_tables")"; then
  echo "package test: the C++ example should carry the static library"
  exit 1
fi
for program in "$prefix/list_tables_c_pc" "$prefix/build/list_tables_c"; do
  if ! grep -q "libtavrix.so" <<<"$(ldd "$program")"; then
    echo "package test: $program should load the shared library"
    exit 1
  fi
done

expected="Customer
  CustomerId       KES_SQL_BIGINT"
for program in "$prefix/list_tables_pc" "$prefix/list_tables_c_pc" "$prefix/build/list_tables" \
  "$prefix/build/list_tables_c"; do
  out=$(cd "$prefix" && "$program" "$repo/demo/tavrix")
  if [[ $out != "$expected"* ]] || [[ $out != *"OrderLine"* ]]; then
    echo "package test: $program printed:"
    echo "$out"
    exit 1
  fi
done
echo "package test: headers and exports as declared; the example built as C++ (static) and C (shared) through pkg-config and find_package(Tavrix), and ran"
echo "$out"
