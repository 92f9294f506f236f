#!/usr/bin/env bash
# FTP client speed on loopback next to curl's own command line, against the pyftpdlib server
# the tests use: listing a folder of 10,000 entries, and uploading 1,000 small files (ours over
# one connection; curl once with all files in one command, which also reuses its connection),
# then the same upload over explicit TLS (a self-signed certificate, pinned for ours, -k for
# curl): TLS on the control connection and a handshake per data connection.
# Usage: bench/ftp/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target tessellon-cli -j2 >/dev/null
cli="$build/bin/tessellon-cli"
work=$(mktemp -d)
tls_server=
trap 'kill $server $tls_server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/root/big" "$work/root/up-ours" "$work/root/up-curl" "$work/small"
mkdir -p "$work/tls/up-ours" "$work/tls/up-curl"
( cd "$work/root/big" && seq -f 'file%05g.php' 1 10000 | xargs touch )
( cd "$work/small" && seq -f 'small%04g.txt' 1 1000 | while read -r f; do echo "$f" > "$f"; done )
/usr/bin/python3 "$here/../../tests/auto/ftp/ftpserver.py" --root "$work/root" \
  > "$work/port" 2>/dev/null &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
url="ftp://tester:secret@127.0.0.1:$port"

now() { date +%s.%N; }
secs() { echo "$2 - $1" | bc; }

t0=$(now); n=$("$cli" ftp ls "$url/big/" | wc -l); t1=$(now)
c0=$(now); m=$(curl -s "$url/big/" | wc -l); c1=$(now)
printf 'list 10000 entries   ours %6.3f s (%d entries)   curl %6.3f s (%d lines)\n' \
  "$(secs "$t0" "$t1")" "$n" "$(secs "$c0" "$c1")" "$m"

files=("$work"/small/*)
t0=$(now); "$cli" ftp put "$url/up-ours/" "${files[@]}"; t1=$(now)
list=$(printf '%s,' "${files[@]}"); list=${list%,}
c0=$(now); curl -s -T "{$list}" "$url/up-curl/"; c1=$(now)
ours=$(secs "$t0" "$t1"); theirs=$(secs "$c0" "$c1")
printf 'upload 1000 files    ours %6.3f s (%.0f files/s)   curl %6.3f s (%.0f files/s)\n' \
  "$ours" "$(echo "1000 / $ours" | bc -l)" "$theirs" "$(echo "1000 / $theirs" | bc -l)"
echo "uploaded: ours $(ls "$work/root/up-ours" | wc -l), curl $(ls "$work/root/up-curl" | wc -l)"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
pin="sha256//$(openssl x509 -in "$work/cert.pem" -pubkey -noout \
  | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)"
/usr/bin/python3 "$here/../../tests/auto/ftp/ftpserver.py" --root "$work/tls" \
  --cert "$work/cert.pem" --key "$work/key.pem" > "$work/tls-port" 2>/dev/null &
tls_server=$!
for _ in $(seq 50); do [ -s "$work/tls-port" ] && break; sleep 0.1; done
turl="ftp://tester:secret@127.0.0.1:$(head -1 "$work/tls-port")"
t0=$(now); "$cli" ftp put --tls --pin "$pin" "$turl/up-ours/" "${files[@]}"; t1=$(now)
c0=$(now); curl -s --ssl-reqd -k -T "{$list}" "$turl/up-curl/"; c1=$(now)
ours=$(secs "$t0" "$t1"); theirs=$(secs "$c0" "$c1")
printf 'upload 1000 over TLS ours %6.3f s (%.0f files/s)   curl %6.3f s (%.0f files/s)\n' \
  "$ours" "$(echo "1000 / $ours" | bc -l)" "$theirs" "$(echo "1000 / $theirs" | bc -l)"
echo "uploaded over TLS: ours $(ls "$work/tls/up-ours" | wc -l)," \
  "curl $(ls "$work/tls/up-curl" | wc -l)"
