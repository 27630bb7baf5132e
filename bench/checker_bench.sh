#!/usr/bin/env bash
# The consistency checker against cat on the same database files, both reading from the page cache:
# mendochk should read and check a database at no less than 70% of the speed at which cat reads it.
#   bench/checker_bench.sh BUILD_DIR [MEGABYTES]     (default 1024, or CHECKER_BENCH_MB)
set -euo pipefail
BUILD=${1:?usage: bench/checker_bench.sh BUILD_DIR [MEGABYTES]}
MB=${2:-${CHECKER_BENCH_MB:-1024}}
RUNS=5
DIR=$(mktemp -d "${TMPDIR:-/tmp}/checker-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

"$BUILD/checker/mendochk_benchdb" "$DIR/bench" "$MB"
BYTES=$(cat "$DIR"/* | wc -c)

# The least wall time of RUNS runs of a command, in seconds.
best_of() {
  local best="" start end t
  for _ in $(seq "$RUNS"); do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

check() { CTBPATH="$DIR" "$BUILD/checker/mendochk" -a "$DIR/bench"; }
read_all() { cat "$DIR"/*; }

check > /dev/null || { echo "checker_bench: the benchmark database is not consistent" >&2; exit 1; }
read_all > /dev/null
CAT=$(best_of read_all)
CHK=$(best_of check)
awk -v bytes="$BYTES" -v cat="$CAT" -v chk="$CHK" 'BEGIN {
  mb = bytes / 1048576
  printf "checker_bench: database %.0f MB\n", mb
  printf "  cat       %.3f s  %7.0f MB/s\n", cat, mb / cat
  printf "  mendochk  %.3f s  %7.0f MB/s\n", chk, mb / chk
  printf "  ratio mendochk/cat throughput: %.2f (goal >= 0.70)\n", cat / chk
}'
