#!/usr/bin/env bash
# Beautifier throughput next to php-codesniffer's phpcbf fixing copies of the same files.
# Usage: bench/format/run.sh BUILD_DIR   (BENCH_DIR chooses the folder, default /usr/share/php)
set -euo pipefail
build=${1:-build}
folder=${BENCH_DIR:-/usr/share/php}
ours=$("$build/bin/bench_format" "$folder")
echo "format engine: $ours"

# The peer is a reference point only; it is installed here, never needed by the tests.
if ! command -v phpcbf >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y -q php-codesniffer >/dev/null
    else
        sudo apt-get install -y -q php-codesniffer >/dev/null
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the .php files, the same set the engine formatted.
mkdir -p "$work/copy"
(cd "$folder" && find . -name '*.php' -type f -print0 | tar --null -T - -cf -) |
    (cd "$work/copy" && tar -xf -)
bytes=$(find "$work/copy" -name '*.php' -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
start=$(date +%s.%N)
# phpcbf exits 1 when it fixed something and 2 when some fixes failed: both are normal here.
# The debugger extension is switched off so that it does not slow PHP down.
php -d xdebug.mode=off -d memory_limit=4G "$(command -v phpcbf)" -q \
    --standard=PSR12 --extensions=php "$work/copy" >/dev/null 2>&1 || true
end=$(date +%s.%N)
theirs=$(awk -v b="$bytes" -v s="$start" -v e="$end" \
    'BEGIN { printf "bytes %d seconds %.3f MB/s %.2f", b, e - s, b / 1e6 / (e - s) }')
echo "phpcbf PSR12:  $theirs"
ours_rate=${ours##* }
theirs_rate=${theirs##* }
awk -v a="$ours_rate" -v b="$theirs_rate" \
    'BEGIN { printf "ratio (format engine / phpcbf): %.2f\n", a / b }'
