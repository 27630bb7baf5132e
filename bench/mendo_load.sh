#!/usr/bin/env bash
# Mendo's whole load of a large installation (10,000 databases of 500 companies) inside the window,
# against `du --apparent-size` of the same database folder, which stats the same files and nothing
# else. Goal: the load under 1 second. PAIRS (default 7) sets the alternating pairs.
set -euo pipefail
BUILD=${1:?usage: mendo_load.sh BUILD_DIR}
LOADER=$BUILD/bench/mendo_load
MKINSTALL=$BUILD/tools/mkinstall
PAIRS=${PAIRS:-7}
source "$(dirname "$0")/compare.sh"
for program in "$LOADER" "$MKINSTALL"; do
  [ -x "$program" ] || { echo "mendo_load: $program not built" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$MKINSTALL" --databases 10000 --companies 500 --size 64M "$WORK/tzx" >/dev/null
ROWS=$(QT_QPA_PLATFORM=offscreen "$LOADER" "$WORK/tzx" "$WORK/Mendo.ini" | sed -n 's/^rows=//p')
echo "installation: $ROWS rows in the window"

load() { QT_QPA_PLATFORM=offscreen "$LOADER" "$WORK/tzx" "$WORK/Mendo.ini"; }
du_files() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time du -s --apparent-size "$WORK/tzx/DB" >/dev/null; } 2>&1)
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<<"$t"
}
COMPARE_REPORTED=1 compare "LoadDatabases" "du --apparent-size" "$PAIRS" "wall <= 1.0" load du_files
