#!/usr/bin/env bash
# Loading a 10,000-item RSS 2.0 feed: TNewsFeed::LoadFromFile against xmllint --noout (libxml2's own
# command-line parser, whole processes timed alike) and against python3-feedparser (parse time
# inside each program, interpreter start-up left out). Goals: at most 1.5x xmllint, 20x faster than
# feedparser.
set -euo pipefail
BUILD=${1:?usage: feeds_load.sh BUILD_DIR}
LOADER=$BUILD/bench/feeds_load
PY=/usr/bin/python3
PAIRS=${PAIRS:-11}
source "$(dirname "$0")/compare.sh"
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

ITEMS=$("$LOADER" "$FEED" | sed -n 's/^items=//p')
[ "$ITEMS" = 10000 ] || { echo "feeds_load: read $ITEMS items, expected 10000" >&2; exit 1; }
echo "feed: 10000 items, $(stat -c %s "$FEED") bytes"
status=0

# Whole processes against xmllint's parse of the same file.
ours_process() { "$LOADER" "$FEED"; }
xmllint_process() { xmllint --noout "$FEED"; }
compare "TNewsFeed, whole process" "xmllint --noout" "$PAIRS" "time <= 1.50" ours_process xmllint_process || status=1

# feedparser is measured inside its own interpreter, so its start-up and import do not count; our load
# is timed inside its process alike. One load a process, alternating.
ours_load() { "$LOADER" "$FEED"; }
feedparser_load() {
  "$PY" - "$FEED" <<'PY'
import sys, time, feedparser
w, c = time.perf_counter(), time.process_time()
d = feedparser.parse(sys.argv[1])
w, c = time.perf_counter() - w, time.process_time() - c
assert len(d.entries) == 10000, len(d.entries)
print("%.6f %.6f" % (w, c))
PY
}
COMPARE_REPORTED=1 compare "TNewsFeed.LoadFromFile" "feedparser.parse" "$PAIRS" "speed >= 20" ours_load feedparser_load || status=1
exit $status
