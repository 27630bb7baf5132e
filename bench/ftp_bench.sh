#!/usr/bin/env bash
# FTP upload: FtpClient (backup/ftp, driven by ftp_bench_put: connect, put, quit, as the backup window
# does) against `curl -T`, the same file to the same pyftpdlib server on loopback in the same run, in
# passive and in active mode. Whole processes timed alike, the two programs' runs interleaved; the
# median run counts. Goal: at least 0.9x curl's throughput.
# SIZE_MB (default 100) sets the file size, RUNS (default 5) the runs per program and mode.
set -euo pipefail
BUILD=${1:?usage: ftp_bench.sh BUILD_DIR}
PUT=$BUILD/backup/ftp/ftp_bench_put
SIZE_MB=${SIZE_MB:-100}
RUNS=${RUNS:-5}
[ -x "$PUT" ] || { echo "ftp_bench: $PUT not built" >&2; exit 1; }
command -v curl >/dev/null || { echo "ftp_bench: curl missing" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER=
cleanup() {
  if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir "$WORK/home"
head -c "${SIZE_MB}M" /dev/urandom >"$WORK/upload.bin"
cat "$WORK/upload.bin" >/dev/null  # both clients start from a warm page cache

# A throwaway account; its password stays off every command line (netrc for curl, environment for ours).
PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p 0 -w -d "$WORK/home" -u bench -P "$PASSWORD" 2>"$WORK/server.log" &
SERVER=$!
PORT=
for _ in $(seq 100); do
  PORT=$(sed -n 's/.*starting FTP server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$WORK/server.log")
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || { echo "ftp_bench: the FTP server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
printf 'machine 127.0.0.1 login bench password %s\n' "$PASSWORD" >"$WORK/netrc"
chmod 600 "$WORK/netrc"

# Wall time of one command in microseconds.
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for mode in passive active; do
  curl_args=() ours_args=()
  if [ "$mode" = active ]; then curl_args=(--ftp-port -); ours_args=(active); fi
  curl_times=() ours_times=()
  for _ in $(seq "$RUNS"); do
    curl_times+=("$(elapsed curl -sS --netrc-file "$WORK/netrc" "${curl_args[@]}" -T "$WORK/upload.bin" \
      "ftp://127.0.0.1:$PORT/curl.bin")")
    ours_times+=("$(elapsed env FTP_PASSWORD="$PASSWORD" "$PUT" 127.0.0.1 "$PORT" bench "$WORK/upload.bin" \
      ours.bin "${ours_args[@]}")")
  done
  cmp -s "$WORK/upload.bin" "$WORK/home/ours.bin" || { echo "ftp_bench: FtpClient's upload differs" >&2; exit 1; }
  cmp -s "$WORK/upload.bin" "$WORK/home/curl.bin" || { echo "ftp_bench: curl's upload differs" >&2; exit 1; }
  curl_us=$(median "${curl_times[@]}")
  ours_us=$(median "${ours_times[@]}")
  awk -v mode="$mode" -v mb="$SIZE_MB" -v c="$curl_us" -v o="$ours_us" -v runs="$RUNS" 'BEGIN {
    printf "%s, %d MB, median of %d runs\n", mode, mb, runs
    printf "  FtpClient (ftp_bench_put): %8.1f MB/s\n", mb / (o / 1e6)
    printf "  curl -T                  : %8.1f MB/s\n", mb / (c / 1e6)
    r = c / o
    printf "  ratio FtpClient / curl   : %.3fx (goal at least 0.9x) %s\n", r, (r >= 0.9 ? "met" : "MISSED")
  }'
done
