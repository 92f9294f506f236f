#!/usr/bin/env bash
# Indexing a PHP library folder: our parser on one core, the code manager behind
# tessellon-cli index with one worker and with one worker per processor, next to
# nikic/PHP-Parser parsing the same files in one PHP process; the code manager on two
# processors against an earlier figure; then the UI-thread stall while a big open file's new
# model is swapped in.
# Usage: bench/index/run.sh BUILD_DIR [--before MS|CLI_BINARY] [FOLDER...]
#   --before MS          wall-clock milliseconds of the earlier indexer on the same folders
#   --before CLI_BINARY  an earlier tessellon-cli: its `index FOLDER...` is timed here, on the
#                        same two processors as ours
# The two-processor runs are pinned with taskset to the first two processors this process may
# use (a two-core machine's view); each figure is the best of five runs.
set -euo pipefail
build=${1:-build}
shift || true
before=""
if [ "${1:-}" = "--before" ]; then
  before=${2:?--before needs milliseconds or a tessellon-cli binary}
  shift 2
fi
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(/usr/share/php)
here=$(cd "$(dirname "$0")" && pwd)
# The peer comes with tools/install-deps.sh (the model's oracle test uses it too).
if ! dpkg-query -W -f='${Status}' php-parser 2>/dev/null | grep -q 'install ok installed'; then
  apt-get install -y -qq php-parser >/dev/null
fi
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
# The first two processors of this process's affinity list ("0-3,8" -> "0,1").
two_cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do
  seq "$a" "${b:-$a}"; done | head -2 | paste -sd, -)
pinned() { if [[ $two_cpus == *,* ]]; then taskset -c "$two_cpus" "$@"; else "$@"; fi; }
# Best (lowest wall time) of five runs of an index command; prints that run's fields.
best_of_five() {
  local best="" best_ms=""
  for _ in 1 2 3 4 5; do
    local run ms
    run=$("$@" | tr '\n' ' ')
    ms=$(echo "$run" | field ms)
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best=$run; best_ms=$ms; fi
  done
  echo "$best"
}

ours=$("$build/bin/bench_index" "${folders[@]}")
one=$("$build/bin/tessellon-cli" index --workers 1 "${folders[@]}" | tr '\n' ' ')
all=$("$build/bin/tessellon-cli" index "${folders[@]}" | tr '\n' ' ')
# No php.ini (so no debugger extension slowing PHP down), only the tokenizer it needs.
theirs=$(php -n -d extension=tokenizer -d memory_limit=4G "$here/php_parser_peer.php" \
  "${folders[@]}")
two=$(best_of_five pinned "$build/bin/tessellon-cli" index --workers 2 "${folders[@]}")
echo "parser (one core):            $ours"
echo "code manager, 1 worker:       $one"
echo "code manager, all processors: $all"
echo "code manager, 2 workers on processors $two_cpus (best of 5): $two"
echo "PHP-Parser:                   $theirs"
our_ms=$(echo "$ours" | field cpu_ms)
our_mb=$(echo "$ours" | field peak_mb)
their_ms=$(echo "$theirs" | field cpu_ms)
their_mb=$(echo "$theirs" | field peak_mb)
one_ms=$(echo "$one" | field ms)
all_ms=$(echo "$all" | field ms)
all_mb=$(echo "$all" | field peak_mb)
two_ms=$(echo "$two" | field ms)
two_mb=$(echo "$two" | field peak_mb)
awk -v a="$our_ms" -v b="$their_ms" -v c="$our_mb" -v d="$their_mb" 'BEGIN {
  printf "processor time ratio (PHP-Parser / ours): %.1fx   peak memory ratio: %.1fx\n",
         b / (a ? a : 1), d / (c ? c : 1)
  printf "targets: under 1500 ms of processor time (%s), under 200 MB (%s)\n",
         a < 1500 ? "met" : "missed", c < 200 ? "met" : "missed"
}'
awk -v a="$one_ms" -v b="$all_ms" -v m="$all_mb" 'BEGIN {
  printf "index wall time, all processors / one worker: %.2f; memory %s MB (target <= 100)\n",
         b / (a ? a : 1), m
}'
if [ -n "$before" ]; then
  if [[ $before =~ ^[0-9]+$ ]]; then
    before_ms=$before
    echo "earlier indexer: $before_ms ms (given)"
  else
    # An earlier command line may not know --workers: it indexes the way it always did.
    old=$(best_of_five pinned "$before" index "${folders[@]}")
    before_ms=$(echo "$old" | field ms)
    echo "earlier indexer on processors $two_cpus (best of 5): $old"
  fi
  awk -v a="$two_ms" -v b="$before_ms" -v m="$two_mb" 'BEGIN {
    r = a / (b ? b : 1)
    printf "index wall time on two processors / earlier: %.2f (target <= 0.55, %s); " \
           "memory %s MB (target <= 100, %s)\n", r, r <= 0.55 ? "met" : "missed", m,
           m <= 100 ? "met" : "missed"
  }'
fi
echo "UI stall while a 10 MB file's model is swapped in: $("$build/bin/bench_publish" 3)"
