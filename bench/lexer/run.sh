#!/usr/bin/env bash
# Web lexer throughput next to PHP's own token_get_all over the same files, one code base after
# the other in one run (the lexer at its default level, PHP 8).
# Usage: bench/lexer/run.sh BUILD_DIR [FOLDER...]
# Without folders: adodb, GeSHi, PHP-Parser, Laravel's Illuminate, phpMyAdmin and all of
# /usr/share/php, whichever are installed.
set -euo pipefail
build=${1:-build}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    set -- /usr/share/php/adodb /usr/share/php-geshi /usr/share/php/PhpParser \
        /usr/share/php/Illuminate /usr/share/phpmyadmin /usr/share/php
fi
worst=""
for folder in "$@"; do
    [ -d "$folder" ] || { echo "$folder: not installed, skipped"; continue; }
    ours=$("$build/bin/bench_lexer" "$folder")
    # No php.ini (so no debugger extension slowing PHP down), only the tokenizer.
    theirs=$(php -n -d extension=tokenizer -d memory_limit=2G "$here/token_get_all.php" "$folder")
    ratio=$(awk -v a="${ours##* }" -v b="${theirs##* }" 'BEGIN { printf "%.2f", a / b }')
    echo "$folder"
    echo "  web lexer:     $ours"
    echo "  token_get_all: $theirs"
    echo "  ratio (web lexer / token_get_all): $ratio (target >= 2)"
    if [ -z "$worst" ] || awk -v r="$ratio" -v w="$worst" 'BEGIN { exit !(r < w) }'; then
        worst=$ratio
    fi
done
echo "lowest ratio: ${worst:-none}"
