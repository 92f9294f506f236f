#!/usr/bin/env bash
# How close the built-in PSR-12 profile comes to PHP_CodeSniffer's PSR12 standard on real code:
#   1. of the files phpcs reports clean (no error, no warning), how many formatting leaves as
#      they are;
#   2. on the other files, how many of phpcbf's fixes the formatter makes: the violations phpcs
#      counts before and after each tool, (before - ours) / (before - phpcbf).
# Usage: bench/format/psr12.sh BUILD_DIR [FOLDER...]
#        (default folders: the real-code test's adodb, geshi, Laravel, phpMyAdmin, PHP-Parser)
set -euo pipefail
build=${1:-build}
shift || true
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
    folders=(/usr/share/php/adodb /usr/share/php-geshi /usr/share/php/Illuminate
             /usr/share/phpmyadmin /usr/share/php/PhpMyAdmin /usr/share/php/PhpParser)
fi
cli=$build/bin/tessellon-cli
jobs=${JOBS:-3}
for tool in phpcs phpcbf; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 1; }
done
# The debugger extension is switched off so that it does not slow PHP down.
php_run=(php -d xdebug.mode=off -d memory_limit=4G)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# phpcs's JSON report: violations per file (errors and warnings).
sniff() { # FOLDER... -> JSON on stdout
    "${php_run[@]}" "$(command -v phpcs)" --standard=PSR12 --report=json --extensions=php \
        --parallel="$jobs" -q "$@" || true
}
# Copies of the given files under a new root, keeping their paths.
copy_files() { # LIST ROOT
    while IFS= read -r f; do
        mkdir -p "$2$(dirname "$f")"
        cp "$f" "$2$f"
    done <"$1"
}

sniff "${folders[@]}" >"$work/before.json"
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
files = json.load(open(work + '/before.json'))['files']
clean = sorted(f for f, v in files.items() if v['errors'] == 0 and v['warnings'] == 0)
dirty = sorted(f for f, v in files.items() if v['errors'] + v['warnings'] > 0)
open(work + '/clean.txt', 'w').write(''.join(f + '\n' for f in clean))
open(work + '/dirty.txt', 'w').write(''.join(f + '\n' for f in dirty))
EOF

# 1. Clean files: --check lists the ones formatting would change and reports the refused ones.
mapfile -t clean <"$work/clean.txt"
"$cli" format --check --profile PSR-12 "${clean[@]}" >"$work/changed.txt" \
    2>"$work/refused.txt" || true
changed=$(wc -l <"$work/changed.txt")
refused=$(grep -c ': error: ' "$work/refused.txt" || true)
awk -v n="${#clean[@]}" -v c="$changed" -v r="$refused" 'BEGIN {
    printf "phpcs-clean files: %d, unchanged by the PSR-12 profile: %d (%.1f%%), refused %d\n",
           n, n - c - r, 100 * (n - c - r) / n, r }'

# 2. Other files: formatted copies and phpcbf copies, sniffed again.
copy_files "$work/dirty.txt" "$work/ours"
copy_files "$work/dirty.txt" "$work/theirs"
"$cli" format --write --profile PSR-12 "$work/ours" >/dev/null 2>&1 || true
"${php_run[@]}" "$(command -v phpcbf)" -q --standard=PSR12 --extensions=php \
    --parallel="$jobs" "$work/theirs" >/dev/null 2>&1 || true
sniff "$work/ours" >"$work/ours.json"
sniff "$work/theirs" >"$work/theirs.json"
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
def total(name):
    files = json.load(open(f'{work}/{name}.json'))['files']
    return sum(v['errors'] + v['warnings'] for f, v in files.items()), len(files)
dirty = set(open(work + '/dirty.txt').read().split())
before = sum(v['errors'] + v['warnings']
             for f, v in json.load(open(work + '/before.json'))['files'].items() if f in dirty)
ours, n = total('ours')
theirs, _ = total('theirs')
fixed_ours, fixed_theirs = before - ours, before - theirs
print(f'files with violations: {n}, violations {before}; left after phpcbf {theirs}, '
      f'after the PSR-12 profile {ours}')
print(f'phpcbf fixes made by the PSR-12 profile: {100 * fixed_ours / max(1, fixed_theirs):.1f}%')
EOF
