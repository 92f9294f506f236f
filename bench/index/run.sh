#!/usr/bin/env bash
# Indexing a PHP library folder: our parser on one core, the code manager behind
# tessellon-cli index with one worker and with one worker per processor, next to
# nikic/PHP-Parser parsing the same files in one PHP process; then the UI-thread stall while a
# big open file's new model is swapped in.
# Usage: bench/index/run.sh BUILD_DIR [FOLDER...]
set -euo pipefail
build=${1:-build}
shift || true
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(/usr/share/php)
here=$(cd "$(dirname "$0")" && pwd)
# The peer comes with tools/install-deps.sh (the model's oracle test uses it too).
if ! dpkg-query -W -f='${Status}' php-parser 2>/dev/null | grep -q 'install ok installed'; then
  apt-get install -y -qq php-parser >/dev/null
fi
ours=$("$build/bin/bench_index" "${folders[@]}")
one=$("$build/bin/tessellon-cli" index --workers 1 "${folders[@]}" | tr '\n' ' ')
all=$("$build/bin/tessellon-cli" index "${folders[@]}" | tr '\n' ' ')
# No php.ini (so no debugger extension slowing PHP down), only the tokenizer it needs.
theirs=$(php -n -d extension=tokenizer -d memory_limit=4G "$here/php_parser_peer.php" \
  "${folders[@]}")
echo "parser (one core):            $ours"
echo "code manager, 1 worker:       $one"
echo "code manager, all processors: $all"
echo "PHP-Parser:                   $theirs"
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
our_ms=$(echo "$ours" | field cpu_ms)
our_mb=$(echo "$ours" | field peak_mb)
their_ms=$(echo "$theirs" | field cpu_ms)
their_mb=$(echo "$theirs" | field peak_mb)
one_ms=$(echo "$one" | field ms)
all_ms=$(echo "$all" | field ms)
all_mb=$(echo "$all" | field peak_mb)
awk -v a="$our_ms" -v b="$their_ms" -v c="$our_mb" -v d="$their_mb" 'BEGIN {
  printf "processor time ratio (PHP-Parser / ours): %.1fx   peak memory ratio: %.1fx\n",
         b / (a ? a : 1), d / (c ? c : 1)
  printf "targets: under 1500 ms of processor time (%s), under 200 MB (%s)\n",
         a < 1500 ? "met" : "missed", c < 200 ? "met" : "missed"
}'
awk -v a="$one_ms" -v b="$all_ms" -v m="$all_mb" 'BEGIN {
  printf "index wall time, all processors / one worker: %.2f (target <= 0.55 on 2 cores); " \
         "memory %s MB (target <= 100)\n", b / (a ? a : 1), m
}'
echo "UI stall while a 10 MB file's model is swapped in: $("$build/bin/bench_publish" 3)"
