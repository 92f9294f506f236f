#!/usr/bin/env bash
# Completion over a large real project (Debian's PHP libraries, Laravel among them): the time
# from the trigger to a filled list for "->" on a typed variable and for a plain prefix of one
# and two letters, and the time to refilter per typed character; next to the time the code
# manager takes to index the same folder.
# Usage: bench/complete/run.sh BUILD_DIR [FOLDER]
set -euo pipefail
build=${1:-build}
folder=${2:-/usr/share/php}
cmake --build "$build" --target bench_complete tessellon-cli -j2 >/dev/null
"$build/bin/bench_complete" "$folder"
echo "index (cli):  $("$build/bin/tessellon-cli" index "$folder" | tr '\n' ' ')"
