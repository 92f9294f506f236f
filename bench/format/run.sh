#!/usr/bin/env bash
# Beautifier throughput next to php-codesniffer's phpcbf (PSR12 standard) fixing copies of the
# same files, both in one process. Wall-clock and CPU-time rates are printed: on a shared
# machine the CPU figures are the fair comparison.
# Usage: bench/format/run.sh BUILD_DIR   (BENCH_DIR chooses the folder, default
#        /usr/share/php/Illuminate; PROFILE=PSR-12 formats with the built-in PSR-12 profile)
set -euo pipefail
build=${1:-build}
folder=${BENCH_DIR:-/usr/share/php/Illuminate}
profile=${PROFILE:-default}
ours=$("$build/bin/bench_format" "$folder" 3 "$profile")
echo "format engine ($profile): $ours"
# Peak memory on the folder's largest file and on a 17 MB file made of copies of its body.
largest=$(find "$folder" -name '*.php' -type f -printf '%s %p\n' | sort -rn |
          awk 'NR == 1 { sub(/^[0-9]+ /, ""); print }')
"$build/bin/bench_format" --memory "$largest"
big=$(mktemp --suffix=.php)
copies=$((17000000 / $(stat -c %s "$largest") + 1))
{ cat "$largest"; for ((i = 1; i < copies; i++)); do tail -n +2 "$largest"; done; } >"$big"
"$build/bin/bench_format" --memory "$big"
rm -f "$big"

# The peer comes from tools/install-deps.sh (php-codesniffer).
if ! command -v phpcbf >/dev/null 2>&1; then
    echo "phpcbf is not installed (php-codesniffer)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the .php files, the same set the engine formatted.
mkdir -p "$work/copy"
(cd "$folder" && find . -name '*.php' -type f -print0 | tar --null -T - -cf -) |
    (cd "$work/copy" && tar -xf -)
bytes=$(find "$work/copy" -name '*.php' -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
# phpcbf exits 1 when it fixed something and 2 when some fixes failed: both are normal here.
# The debugger extension is switched off so that it does not slow PHP down.
/usr/bin/time -f '%e %U %S' -o "$work/time" \
    php -d xdebug.mode=off -d memory_limit=4G "$(command -v phpcbf)" -q \
    --standard=PSR12 --extensions=php "$work/copy" >/dev/null 2>&1 || true
# The last line: "time" writes a line about a non-zero exit status before it.
read -r wall user sys < <(tail -n 1 "$work/time")
theirs=$(awk -v b="$bytes" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "bytes %d seconds %.3f cpu %.3f MB/s %.2f cpu-MB/s %.2f",
             b, w, u + s, b / 1e6 / w, b / 1e6 / (u + s) }')
echo "phpcbf PSR12:  $theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " ")
    for (i = 1; i < n; i++) { if (x[i] == "MB/s") ow = x[i + 1]; if (x[i] == "cpu-MB/s") oc = x[i + 1] }
    for (i = 1; i < m; i++) { if (y[i] == "MB/s") tw = y[i + 1]; if (y[i] == "cpu-MB/s") tc = y[i + 1] }
    printf "ratio (format engine / phpcbf): wall %.1fx, cpu %.1fx\n", ow / tw, oc / tc }'
