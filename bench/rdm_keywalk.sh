#!/usr/bin/env bash
# The record database's key walk against a plain read of the same files: open, walk by key and close
# (dt_open checks every file's checksums) against open, read and close of every file of the database.
# Both sides read the same bytes; the walk also follows the key file to each record. Two databases:
# records stored in key order, and scattered. Goal: at least half the read's throughput.
# PAIRS (default 11) sets the alternating pairs per database.
set -euo pipefail
BUILD=${1:?usage: rdm_keywalk.sh BUILD_DIR}
WALKER=$BUILD/bench/rdm_keywalk
PAIRS=${PAIRS:-11}
source "$(dirname "$0")/compare.sh"
[ -x "$WALKER" ] || { echo "rdm_keywalk: $WALKER not built" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$WALKER" build "$WORK"
cat "$WORK"/*/* >/dev/null  # both sides start from a warm page cache

status=0
for order in ordered scattered; do
  DB=$WORK/$order/walk
  echo "records $order, $(cat "$DB".* | wc -c) bytes in the database's files"
  walk() { "$WALKER" walk "$DB"; }
  read_files() { "$WALKER" read "$DB"; }
  COMPARE_REPORTED=1 compare "open + key walk + close" "open + read + close" "$PAIRS" "speed >= 0.50" walk read_files ||
    status=1
done
exit $status
