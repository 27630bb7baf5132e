#!/usr/bin/env bash
# Saving a database folder: ZLib (bench/zipbench) against Info-ZIP's `zip -6 -r` on the same files in
# the same run, whole processes timed alike and alternating run by run. Both archives must test good,
# hold the same members with the same CRC-32s, and be within 1% of each other's size.
# Goals: at most 1.05x zip's time; peak RSS under 20 MB whatever the size.
# SIZE_MB (default 1024) sets the amount of generated data, PAIRS (default 5) the alternating pairs.
set -euo pipefail
BUILD=${1:?usage: archive_bench.sh BUILD_DIR}
ZIPBENCH=$BUILD/bench/zipbench
SIZE_MB=${SIZE_MB:-1024}
PAIRS=${PAIRS:-5}
source "$(dirname "$0")/compare.sh"
[ -x "$ZIPBENCH" ] || { echo "archive_bench: $ZIPBENCH not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "archive_bench: /usr/bin/time missing (package time)" >&2; exit 1; }
command -v zip >/dev/null || { echo "archive_bench: zip missing" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DATA=$WORK/db
mkdir "$DATA"

# Database folders: data files of fixed-size records, sparse key files, a text export and stored
# attachments that do not compress. Blocks come from small pools: deflate looks back only 32 KiB,
# so reusing a 1 MiB block makes it no easier to compress.
/usr/bin/python3 - "$DATA" "$SIZE_MB" <<'PY'
import os, random, struct, sys
root, total = sys.argv[1], int(sys.argv[2]) << 20
rnd = random.Random(1)
MB = 1 << 20
names = ["Kovács", "Nagy", "Szabó", "Tóth", "Horváth", "Kiss", "Molnár", "Varga", "Farkas", "Balogh"]
words = ["főkönyv", "számla", "egyenleg", "tartozik", "követel", "áfa", "bér", "készlet", "vevő", "szállító"]

def records():
    out = bytearray()
    while len(out) < MB:
        rec = struct.pack("<IIhq", rnd.randrange(1, 10**6), rnd.randrange(20000101, 20241231),
                          rnd.randrange(1, 17), rnd.randrange(-10**9, 10**9))
        text = " ".join([rnd.choice(names), rnd.choice(words), str(rnd.randrange(10**5))]).encode("cp1250")
        out += (rec + text).ljust(128, b"\0")
    return bytes(out[:MB])

def keys():
    out = bytearray(MB)
    for pos in range(0, MB, 512):
        out[pos:pos + 24] = struct.pack("<QQQ", rnd.randrange(10**6), rnd.randrange(2**40), pos)
    return bytes(out)

def text():
    lines = []
    size = 0
    while size < MB:
        line = ";".join([str(rnd.randrange(10**6)), rnd.choice(names), rnd.choice(words),
                         "%d,%02d" % (rnd.randrange(10**6), rnd.randrange(100))]) + "\r\n"
        lines.append(line)
        size += len(line.encode("cp1250"))
    return "".join(lines).encode("cp1250")[:MB]

pools = {"rec": [records() for _ in range(16)], "key": [keys() for _ in range(16)],
         "txt": [text() for _ in range(16)]}

def write(path, kind, size):
    with open(path, "wb") as f:
        while size > 0:
            block = os.urandom(min(size, MB)) if kind == "rnd" else rnd.choice(pools[kind])[:size]
            f.write(block)
            size -= len(block)

shares = [("d01", "rec", 0.40), ("d02", "rec", 0.15), ("k01", "key", 0.10), ("k02", "key", 0.05),
          ("k03", "key", 0.05), ("d03", "rnd", 0.15), ("txt", "txt", 0.10)]
count = max(2, total // (50 * MB))
for i in range(count):
    folder = os.path.join(root, "ceg%02d" % i)
    os.mkdir(folder)
    write(os.path.join(folder, "fokonyv.dbd"), "txt", 20000)
    for ext, kind, share in shares:
        write(os.path.join(folder, "fokonyv." + ext), kind, int(total / count * share))
PY

BYTES=$(du -sb "$DATA" | cut -f1)
cat -- $(find "$DATA" -type f) >/dev/null  # both programs start from a warm page cache

# Each run starts without its archive (zip would update an existing one); the removal is not worth timing apart.
ours() { rm -f "$WORK/ours.zip" && "$ZIPBENCH" "$DATA" "$WORK/ours.zip"; }
peer() { rm -f "$WORK/zip.zip" && cd "$DATA" && zip -6 -r -q -D "$WORK/zip.zip" .; }

echo "data: $BYTES bytes in $(find "$DATA" -type f | wc -l) files"
status=0
compare "ZLib (zipbench)" "zip -6 -r" "$PAIRS" "time <= 1.05" ours peer || status=1

# The last pair's archives: both sound, the same members with the same checksums, sizes alike.
for zip in ours zip; do
  unzip -tq "$WORK/$zip.zip" >/dev/null || { echo "archive_bench: $zip.zip does not test good" >&2; exit 1; }
done
members() { unzip -Z -v "$1" | awk '/^Central directory entry #/ {getline; getline; getline; name=$0; sub(/^ +/, "", name)} /32-bit CRC value/ {print $NF, name}' | sort; }
[ -n "$(members "$WORK/ours.zip")" ] || { echo "archive_bench: no members read from ours.zip" >&2; exit 1; }
if ! diff <(members "$WORK/ours.zip") <(members "$WORK/zip.zip") >"$WORK/members.diff"; then
  echo "archive_bench: the archives' members or CRC-32s differ:" >&2
  head -20 "$WORK/members.diff" >&2
  exit 1
fi
OURS_SIZE=$(stat -c %s "$WORK/ours.zip")
ZIP_SIZE=$(stat -c %s "$WORK/zip.zip")
printf 'archive sizes: ZLib %d bytes, zip %d bytes (ZLib / zip %.4f)\n' "$OURS_SIZE" "$ZIP_SIZE" \
  "$(awk -v a="$OURS_SIZE" -v b="$ZIP_SIZE" 'BEGIN { print a / b }')"
awk -v a="$OURS_SIZE" -v b="$ZIP_SIZE" 'BEGIN { d = a / b - 1; exit (d < -0.01 || d > 0.01) }' ||
  { echo "archive_bench: the archives' sizes are more than 1% apart" >&2; exit 1; }

# Peak resident memory of one more run of each.
rm -f "$WORK/ours.zip" "$WORK/zip.zip"
/usr/bin/time -f %M -o "$WORK/rss" "$ZIPBENCH" "$DATA" "$WORK/ours.zip" >/dev/null
OURS_KB=$(cat "$WORK/rss")
/usr/bin/time -f %M -o "$WORK/rss" sh -c "cd '$DATA' && exec zip -6 -r -q -D '$WORK/zip.zip' ." >/dev/null
ZIP_KB=$(cat "$WORK/rss")
awk -v kb="$OURS_KB" -v zkb="$ZIP_KB" 'BEGIN {
  printf "peak RSS: ZLib %.1f MB, zip %.1f MB; goal ZLib under 20 MB: %s\n", kb / 1024, zkb / 1024, (kb < 20 * 1024 ? "MET" : "MISSED")
  exit kb >= 20 * 1024
}' || status=1
exit $status
