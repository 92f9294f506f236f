#!/usr/bin/env bash
# Search in files next to ripgrep: a literal and a regular expression over a tree of real PHP
# files (the Debian PHP packages under /usr/share/php, 40+ MB), best of three warm runs each,
# both tools using both cores; peak memory against the largest file; and replace-all of 10,000
# hits in 1,000 files.
# Usage: bench/search/run.sh BUILD_DIR   (BENCH_DIR chooses the folder, default /usr/share/php)
set -euo pipefail
build=${1:-build}
folder=${BENCH_DIR:-/usr/share/php}
cli="$build/bin/tessellon-cli"
[ -x "$cli" ] || { echo "no $cli: build tessellon-cli first" >&2; exit 1; }

# The peer is a reference point only; it is installed here, never needed by the tests.
if ! command -v rg >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y -q ripgrep >/dev/null
    else
        sudo apt-get install -y -q ripgrep >/dev/null
    fi
fi

bytes=$(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find "$folder" -type f | wc -l)
largest=$(find "$folder" -type f -printf '%s\n' | sort -n | tail -1)
echo "tree: $folder, $files files, $((bytes / 1000000)) MB, largest file $((largest / 1000)) kB"

best() { # best wall time of three runs of the command, in seconds
    local t best=999
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
    done
    echo "$best"
}

compare() { # name, our arguments..., --, ripgrep arguments...
    local name=$1; shift
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    local our_hits their_hits
    our_hits=$("$cli" search "${ours[@]}" "$folder" | wc -l)
    their_hits=$(rg "${theirs[@]}" "$folder" | wc -l)
    local a b
    a=$(best "$cli" search "${ours[@]}" "$folder")
    b=$(best rg "${theirs[@]}" "$folder")
    awk -v n="$name" -v a="$a" -v b="$b" -v x="$our_hits" -v y="$their_hits" 'BEGIN {
        printf "%-8s tessellon %.3f s (%d lines)  ripgrep %.3f s (%d lines)  ratio %.2f\n",
               n, a, x, b, y, a / b }'
}

# Same work on both sides: case-sensitive, every file, no ignore files, hidden files included,
# binary files skipped, links not followed; one line per match line with line and column.
rgflags=(-uu --no-heading --line-number --column --no-config)
"$cli" search warmup "$folder" >/dev/null 2>&1 || true
rg "${rgflags[@]}" warmup "$folder" >/dev/null 2>&1 || true
compare literal 'function' --case -- "${rgflags[@]}" -F 'function'
compare regex 'function\s+[a-z_]+\(' --case --regex -- "${rgflags[@]}" 'function\s+[a-z_]+\('

peak=$( { /usr/bin/time -f '%M' "$cli" search 'function' "$folder" --case >/dev/null; } 2>&1 |
        tail -1)
echo "peak memory: $((peak / 1024)) MB (largest file $((largest / 1000)) kB, tree $((bytes / 1000000)) MB)"

# Replace all: 1,000 files of 10 hits each.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in $(seq 0 9); do
    mkdir -p "$work/d$d"
    for f in $(seq 0 99); do
        {
            echo "<?php"
            for h in $(seq 1 10); do echo "\$v$h = oldName(\$x);"; done
        } >"$work/d$d/f$f.php"
    done
done
start=$(date +%s.%N)
summary=$("$cli" search oldName "$work" --case --replace newName --write 2>&1 >/dev/null)
end=$(date +%s.%N)
changed=$(grep -rl newName "$work" | wc -l)
awk -v s="$start" -v e="$end" -v m="$summary" -v c="$changed" 'BEGIN {
    printf "replace all: %s; %d files now hold the new name; %.3f s\n", m, c, e - s }'
