#!/usr/bin/env bash
# The consistency checker against cat reading the same database files from the page cache (warm):
# mendochk should check a database at no less than 0.70 of cat's throughput, at no less than 0.40
# of it with both pinned to one CPU, and in less than 32 MB of memory whatever the database's size.
#   bench/checker_bench.sh BUILD_DIR [MEGABYTES] [PAIRS]
# MEGABYTES defaults to CHECKER_BENCH_MB or 1024, PAIRS to CHECKER_BENCH_PAIRS or 7; the pinned runs
# use CPU CHECKER_BENCH_CPU (default 0).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/compare.sh
. "$HERE/compare.sh"
BUILD=${1:?usage: bench/checker_bench.sh BUILD_DIR [MEGABYTES] [PAIRS]}
MB=${2:-${CHECKER_BENCH_MB:-1024}}
PAIRS=${3:-${CHECKER_BENCH_PAIRS:-7}}
CPU=${CHECKER_BENCH_CPU:-0}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/checker-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

SMALL_MB=$((MB / 8 > 0 ? MB / 8 : 1))
"$BUILD/checker/mendochk_benchdb" "$DIR/bench" "$MB"
# The data and key files' names are fixed: the smaller database has a folder of its own.
mkdir "$DIR/small"
"$BUILD/checker/mendochk_benchdb" "$DIR/small/bench" "$SMALL_MB"

check() { CTBPATH="$DIR" "$BUILD/checker/mendochk" -a "$DIR/bench"; }
read_all() { cat "$DIR"/bench.*; }
check_pinned() { CTBPATH="$DIR" taskset -c "$CPU" "$BUILD/checker/mendochk" -a "$DIR/bench"; }
read_pinned() { taskset -c "$CPU" cat "$DIR"/bench.*; }

check > /dev/null || { echo "checker_bench: the benchmark database is not consistent" >&2; exit 1; }
read_all > /dev/null
BYTES=$(du -cb "$DIR"/bench.* | tail -1 | cut -f1)
awk -v b="$BYTES" 'BEGIN { printf "checker_bench: database of %.0f MB\n", b / 1048576 }'

status=0
compare mendochk cat "$PAIRS" "speed >= 0.70" check read_all || status=1
compare "mendochk on CPU $CPU" "cat on CPU $CPU" "$PAIRS" "speed >= 0.40" check_pinned read_pinned || status=1

# Peak resident memory (kB), of the checker on the database and on one an eighth its size, and of cat.
peak() { /usr/bin/time -f %M -o "$DIR/peak" "$@" > /dev/null && cat "$DIR/peak"; }
BIG=$(peak env CTBPATH="$DIR" "$BUILD/checker/mendochk" -a "$DIR/bench")
SMALL=$(peak env CTBPATH="$DIR/small" "$BUILD/checker/mendochk" -a "$DIR/small/bench")
CAT=$(peak cat "$DIR"/bench.*)
awk -v big="$BIG" -v small="$SMALL" -v cat="$CAT" -v mb="$MB" -v smb="$SMALL_MB" 'BEGIN {
  printf "peak memory: mendochk %.1f MB on %d MB, %.1f MB on %d MB; cat %.1f MB\n", big / 1024, mb, small / 1024, smb, cat / 1024
  met = big < 32768 && small < 32768
  printf "  goal: mendochk peak memory < 32 MB: %s\n", met ? "MET" : "MISSED"
  exit !met
}' || status=1
exit $status
