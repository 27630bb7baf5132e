#!/usr/bin/env bash
# The database list of a large installation (10,000 database records, 500 companies): the session's
# LoadDatabaseList and the selections of every company and database into their datasets, against the
# same records walked with the runtime's calls alone. Both open the system database first, untimed.
# Goal: the load and both selections under 100 ms. PAIRS (default 11) sets the alternating pairs.
set -euo pipefail
BUILD=${1:?usage: dbaccess_load.sh BUILD_DIR}
LOADER=$BUILD/bench/dbaccess_load
PAIRS=${PAIRS:-11}
source "$(dirname "$0")/compare.sh"
[ -x "$LOADER" ] || { echo "dbaccess_load: $LOADER not built" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$LOADER" build "$WORK"

load() { "$LOADER" load "$WORK"; }
walk() { "$LOADER" walk "$WORK"; }
COMPARE_REPORTED=1 compare "load and selections" "runtime walk alone" "$PAIRS" "wall <= 0.100" load walk
