#!/usr/bin/env bash
# Runs every benchmark: each bench/<name>/run.sh gets the build folder as its argument and
# prints its own figures and ratios against the peer tools.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")"
  bash "$script" "$build" || status=1
done
exit $status
