#!/usr/bin/env bash
# Loading a 10,000-item RSS 2.0 feed: TNewsFeed::LoadFromFile against xmllint --noout (libxml2's own
# command-line parser, whole processes timed alike) and against python3-feedparser (parse time
# inside each program, interpreter start-up left out). Goals: at most 1.5x xmllint, 20x faster than
# feedparser.
set -euo pipefail
BUILD=${1:?usage: feeds_load.sh BUILD_DIR}
LOADER=$BUILD/bench/feeds_load
PY=/usr/bin/python3
RUNS=${RUNS:-21}
[ -x "$LOADER" ] || { echo "feeds_load: $LOADER not built" >&2; exit 1; }
command -v xmllint >/dev/null || { echo "feeds_load: xmllint missing (libxml2-utils)" >&2; exit 1; }
"$PY" -c 'import feedparser' 2>/dev/null || { echo "feeds_load: python3-feedparser missing" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FEED=$WORK/feed.xml

"$PY" - "$FEED" <<'PY'
import sys
days = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0">\n<channel>\n')
    f.write("<title>Trazo hírek</title>\n<link>https://www.trazo.hu/</link>\n")
    f.write("<description>Benchmark feed</description>\n<language>hu</language>\n<ttl>60</ttl>\n")
    for i in range(10000):
        f.write("<item>\n")
        f.write(f"  <title>Hír száma {i}: új verzió és változások</title>\n")
        f.write(f"  <link>https://www.trazo.hu/hirek/{i}</link>\n")
        f.write("  <description><![CDATA[<p>A Trazo " + str(i) +
                ". híre: könyvelés, bérszámfejtés, számlázás és készlet. " * 3 + "</p>]]></description>\n")
        f.write(f"  <author>szerk{i % 7}@trazo.hu</author>\n")
        f.write(f'  <category domain="https://www.trazo.hu/kat">Kategória {i % 12}</category>\n')
        f.write(f'  <guid isPermaLink="false">trazo-{i}</guid>\n')
        f.write(f"  <pubDate>{days[i % 7]}, {1 + i % 28:02d} Jan 2006 {i % 24:02d}:{i % 60:02d}:05 GMT</pubDate>\n")
        if i % 10 == 0:
            f.write(f'  <enclosure url="https://www.trazo.hu/f/{i}.zip" length="{1000 + i}" type="application/zip"/>\n')
        f.write("</item>\n")
    f.write("</channel>\n</rss>\n")
PY

# Wall time of one run of a command, in microseconds.
run_us() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}

# The median of microsecond values, in milliseconds.
median_ms() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}

# The smallest of microsecond values, in milliseconds (least disturbed by other work on the machine).
best_ms() {
  printf '%s\n' "$@" | sort -n | awk 'NR == 1 {printf "%.3f", $1/1000}'
}

ITEMS=$("$LOADER" "$FEED" 1 | sed 's/.*items=\([0-9]*\).*/\1/')
[ "$ITEMS" = 10000 ] || { echo "feeds_load: read $ITEMS items, expected 10000" >&2; exit 1; }

# Runs alternate, so both programs meet the same load of the machine.
ours=() theirs=()
for _ in $(seq "$RUNS"); do
  ours+=("$(run_us "$LOADER" "$FEED" 1)")
  theirs+=("$(run_us xmllint --noout "$FEED")")
done
OURS_PROC=$(median_ms "${ours[@]}")
XMLLINT_PROC=$(median_ms "${theirs[@]}")
OURS_BEST=$(best_ms "${ours[@]}")
XMLLINT_BEST=$(best_ms "${theirs[@]}")
OURS_INNER=$("$LOADER" "$FEED" "$RUNS" | sed 's/.*median_ms=\([0-9.]*\).*/\1/')
FEEDPARSER_INNER=$("$PY" - "$FEED" "$RUNS" <<'PY'
import sys, time, feedparser
times = []
for _ in range(min(5, int(sys.argv[2]))):
    t0 = time.perf_counter()
    d = feedparser.parse(sys.argv[1])
    times.append((time.perf_counter() - t0) * 1000)
    assert len(d.entries) == 10000, len(d.entries)
times.sort()
print("%.3f" % times[len(times) // 2])
PY
)

SIZE=$(stat -c %s "$FEED")
echo "feed: 10000 items, $SIZE bytes; median (best) of $RUNS alternating runs; feedparser: median of 5"
printf 'TNewsFeed.LoadFromFile, whole process : %10.3f ms (%.3f)\n' "$OURS_PROC" "$OURS_BEST"
printf 'xmllint --noout, whole process         : %10.3f ms (%.3f)\n' "$XMLLINT_PROC" "$XMLLINT_BEST"
printf 'TNewsFeed.LoadFromFile, in process     : %10.3f ms\n' "$OURS_INNER"
printf 'feedparser.parse, in process           : %10.3f ms\n' "$FEEDPARSER_INNER"
awk -v o="$OURS_PROC" -v x="$XMLLINT_PROC" -v ob="$OURS_BEST" -v xb="$XMLLINT_BEST" -v i="$OURS_INNER" -v f="$FEEDPARSER_INNER" 'BEGIN {
  r1 = o / x; r2 = f / i
  printf "ratio TNewsFeed / xmllint     : %.2fx, best %.2fx (goal at most 1.50x) %s\n", r1, ob / xb, (r1 <= 1.5 ? "met" : "MISSED")
  printf "ratio feedparser / TNewsFeed  : %.1fx (goal at least 20x) %s\n", r2, (r2 >= 20 ? "met" : "MISSED")
}'
