#!/usr/bin/env bash
# Saving a database folder: ZLib (bench/zipbench) against Info-ZIP's `zip -6 -r` on the same files
# in the same run, whole processes timed alike, peak resident memory from /usr/bin/time.
# Goals: at most 1.05x zip's time; peak RSS under 20 MB whatever the size.
# SIZE_MB (default 1024) sets the amount of generated data, RUNS (default 3) the runs per program.
set -euo pipefail
BUILD=${1:?usage: archive_bench.sh BUILD_DIR}
ZIPBENCH=$BUILD/bench/zipbench
SIZE_MB=${SIZE_MB:-1024}
RUNS=${RUNS:-3}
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

# Runs a command RUNS times; prints the median wall time in seconds and the largest peak RSS in KiB.
measure() {
  local times=() rss=0 line
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/out.zip"
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null
    read -r line <"$WORK/time"
    times+=("${line% *}")
    [ "${line#* }" -gt "$rss" ] && rss=${line#* }
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v rss="$rss" '{a[NR]=$1} END {print a[int((NR+1)/2)], rss}'
}

read -r ZIP_S ZIP_KB < <(measure sh -c "cd '$DATA' && exec zip -6 -r -q -D '$WORK/out.zip' .")
ZIP_SIZE=$(stat -c %s "$WORK/out.zip")
read -r OURS_S OURS_KB < <(measure "$ZIPBENCH" "$DATA" "$WORK/out.zip")
OURS_SIZE=$(stat -c %s "$WORK/out.zip")
unzip -tq "$WORK/out.zip" >/dev/null || { echo "archive_bench: ZLib's archive does not test good" >&2; exit 1; }

echo "data: $BYTES bytes in $(find "$DATA" -type f | wc -l) files; median of $RUNS runs"
printf 'ZLib (zipbench)   : %8.2f s  peak RSS %6d KiB  archive %d bytes\n' "$OURS_S" "$OURS_KB" "$OURS_SIZE"
printf 'zip -6 -r         : %8.2f s  peak RSS %6d KiB  archive %d bytes\n' "$ZIP_S" "$ZIP_KB" "$ZIP_SIZE"
awk -v o="$OURS_S" -v z="$ZIP_S" -v kb="$OURS_KB" 'BEGIN {
  r = o / z
  printf "ratio ZLib / zip : %.3fx (goal at most 1.05x) %s\n", r, (r <= 1.05 ? "met" : "MISSED")
  printf "peak RSS ZLib    : %.1f MB (goal under 20 MB) %s\n", kb / 1024, (kb < 20 * 1024 ? "met" : "MISSED")
}'
