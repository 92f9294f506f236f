#!/usr/bin/env bash
# Web lexer throughput next to PHP's own token_get_all over the same files.
# Usage: bench/lexer/run.sh BUILD_DIR [FOLDER]
set -euo pipefail
build=${1:-build}
folder=${2:-/usr/share/php}
here=$(cd "$(dirname "$0")" && pwd)
ours=$("$build/bin/bench_lexer" "$folder")
# No php.ini (so no debugger extension slowing PHP down), only the tokenizer.
theirs=$(php -n -d extension=tokenizer -d memory_limit=2G "$here/token_get_all.php" "$folder")
echo "web lexer:     $ours"
echo "token_get_all: $theirs"
ours_rate=${ours##* }
theirs_rate=${theirs##* }
awk -v a="$ours_rate" -v b="$theirs_rate" \
    'BEGIN { printf "ratio (web lexer / token_get_all): %.2f (target >= 2)\n", a / b }'
