#!/usr/bin/env bash
# FTP upload: FtpClient (backup/ftp, driven by ftp_bench_put: connect, put, quit, as the backup window
# does) against `curl -T`, the same file to the same pyftpdlib server on loopback in the same run, in
# passive and in active mode. Whole processes timed alike, alternating run by run, the ratio taken per
# pair; the CPU time beside is the client's alone. The server writes into a tmpfs folder, so the disk
# does not set the pace. Goal: at least 0.9x curl's throughput.
# SIZE_MB (default 100) sets the file size, PAIRS (default 7) the alternating pairs per mode.
set -euo pipefail
BUILD=${1:?usage: ftp_bench.sh BUILD_DIR}
PUT=$BUILD/backup/ftp/ftp_bench_put
SIZE_MB=${SIZE_MB:-100}
PAIRS=${PAIRS:-7}
source "$(dirname "$0")/compare.sh"
[ -x "$PUT" ] || { echo "ftp_bench: $PUT not built" >&2; exit 1; }
command -v curl >/dev/null || { echo "ftp_bench: curl missing" >&2; exit 1; }

WORK=$(mktemp -d)
SINK=$(mktemp -d /dev/shm/ftp-bench.XXXXXX)
SERVER=
cleanup() {
  if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true; fi
  rm -rf "$WORK" "$SINK"
}
trap cleanup EXIT
head -c "${SIZE_MB}M" /dev/urandom >"$WORK/upload.bin"
cat "$WORK/upload.bin" >/dev/null  # both clients start from a warm page cache

# A throwaway account; its password stays off every command line (netrc for curl, environment for ours).
PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p 0 -w -d "$SINK" -u bench -P "$PASSWORD" 2>"$WORK/server.log" &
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

status=0
for mode in passive active; do
  curl_args=() ours_args=()
  if [ "$mode" = active ]; then curl_args=(--ftp-port -); ours_args=(active); fi
  ours() { FTP_PASSWORD="$PASSWORD" "$PUT" 127.0.0.1 "$PORT" bench "$WORK/upload.bin" ours.bin "${ours_args[@]}"; }
  peer() { curl -sS --netrc-file "$WORK/netrc" "${curl_args[@]}" -T "$WORK/upload.bin" "ftp://127.0.0.1:$PORT/curl.bin"; }
  echo "$mode mode, $SIZE_MB MB"
  compare "FtpClient (ftp_bench_put)" "curl -T" "$PAIRS" "speed >= 0.9" ours peer || status=1
  cmp -s "$WORK/upload.bin" "$SINK/ours.bin" || { echo "ftp_bench: FtpClient's upload differs" >&2; exit 1; }
  cmp -s "$WORK/upload.bin" "$SINK/curl.bin" || { echo "ftp_bench: curl's upload differs" >&2; exit 1; }
  rm -f "$SINK/ours.bin" "$SINK/curl.bin"
done
exit $status
