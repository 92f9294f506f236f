#!/usr/bin/env bash
# Indexing a PHP library folder: our parser (one core) and the code manager behind
# tessellon-cli index, next to nikic/PHP-Parser parsing the same files in one PHP process.
# Usage: bench/index/run.sh BUILD_DIR [FOLDER...]
set -euo pipefail
build=${1:-build}
shift || true
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(/usr/share/php)
here=$(cd "$(dirname "$0")" && pwd)
# The peer is installed on demand only: nothing else needs it.
if ! dpkg-query -W -f='${Status}' php-parser 2>/dev/null | grep -q 'install ok installed'; then
  apt-get install -y -qq php-parser >/dev/null
fi
ours=$("$build/bin/bench_index" "${folders[@]}")
manager=$("$build/bin/tessellon-cli" index "${folders[@]}" | tr '\n' ' ')
# No php.ini (so no debugger extension slowing PHP down), only the tokenizer it needs.
theirs=$(php -n -d extension=tokenizer -d memory_limit=4G "$here/php_parser_peer.php" \
  "${folders[@]}")
echo "parser (one core):       $ours"
echo "code manager (cli index): $manager"
echo "PHP-Parser:              $theirs"
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
our_ms=$(echo "$ours" | field cpu_ms)
our_mb=$(echo "$ours" | field peak_mb)
their_ms=$(echo "$theirs" | field cpu_ms)
their_mb=$(echo "$theirs" | field peak_mb)
awk -v a="$our_ms" -v b="$their_ms" -v c="$our_mb" -v d="$their_mb" 'BEGIN {
  printf "processor time ratio (PHP-Parser / ours): %.1fx   peak memory ratio: %.1fx\n",
         b / (a ? a : 1), d / (c ? c : 1)
  printf "targets: under 1500 ms of processor time (%s), under 200 MB (%s)\n",
         a < 1500 ? "met" : "missed", c < 200 ? "met" : "missed"
}'
