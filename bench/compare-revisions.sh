#!/usr/bin/env bash
# Runs the same benchmarks of two revisions side by side: BASE built in a
# scratch worktree (build/compare/<base>), and the working tree's own
# build/release.  Each benchmark runs in turns, base then this, ROUNDS times
# (median of five repetitions each); the medians of the rounds and the
# ratio this / base are printed; then each program's instructions for one
# iteration of the benchmark (set-up included, the same in both), counted
# by callgrind: the repeatable figure on a machine whose timings move by
# tens of percent between runs.  For a change that must cost nothing on
# the path where nothing goes wrong.
#
#   bench/compare-revisions.sh BASE [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: bench/compare-revisions.sh BASE [ROUNDS]}
rounds=${2:-3}
rev=$(git rev-parse --short "$base")
tree=$PWD/build/compare/$rev

if [[ ! -d $tree/src ]]; then
  mkdir -p "$tree"
  git worktree add --detach "$tree/src" "$rev" >/dev/null
fi
cmake -S "$tree/src" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DHV_BENCH=ON >/dev/null
cmake --build "$tree/build" --target persistence_bench odbc_bench >/dev/null
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target persistence_bench odbc_bench >/dev/null

# One benchmark's median real time in milliseconds.
median() {
  local out=$tree/result.json
  "$1" --benchmark_filter="^$2\$" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" \
    --benchmark_out_format=json >/dev/null 2>&1
  python3 -c 'import json,sys
d=json.load(open(sys.argv[1]))
print([b["real_time"] for b in d["benchmarks"] if b.get("aggregate_name")=="median"][0])' "$out"
}

printf "%-40s %12s %12s %8s\n" "benchmark (milliseconds, medians)" "base $rev" "this" "ratio"
for pair in persistence_bench:BM_SaveTable odbc_bench:BM_OursSqlite; do
  program=${pair%%:*}
  name=${pair#*:}
  before=()
  after=()
  for _ in $(seq 1 "$rounds"); do
    before+=("$(median "$tree/build/bench/$program" "$name")")
    after+=("$(median "build/release/bench/$program" "$name")")
  done
  python3 - "$name" "${before[*]}" "${after[*]}" <<'PY'
import statistics, sys
name, before, after = sys.argv[1], [float(x) for x in sys.argv[2].split()], [float(x) for x in sys.argv[3].split()]
b, a = statistics.median(before), statistics.median(after)
print(f"{name:<40} {b:12.2f} {a:12.2f} {a / b:8.3f}")
PY
done

if command -v valgrind >/dev/null; then
  printf "\n%-40s %14s %14s %8s\n" "instructions (one iteration and set-up)" "base $rev" "this" "ratio"
  for pair in persistence_bench:BM_SaveTable odbc_bench:BM_OursSqlite; do
    program=${pair%%:*}
    name=${pair#*:}
    counts=()
    for binary in "$tree/build/bench/$program" "build/release/bench/$program"; do
      HVBENCH_NO_HEAP=1 valgrind --tool=callgrind --callgrind-out-file="$tree/callgrind.out" "$binary" \
        --benchmark_filter="^$name\$" --benchmark_min_time=0.000001 --benchmark_repetitions=1 \
        >/dev/null 2>&1
      counts+=("$(awk '/^summary:/ {print $2}' "$tree/callgrind.out")")
    done
    python3 -c 'import sys; n, b, a = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]); print(f"{n:<40} {b:14,d} {a:14,d} {a / b:8.4f}")' \
      "$name" "${counts[0]}" "${counts[1]}"
  done
fi
