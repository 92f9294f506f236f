#!/usr/bin/env bash
# Navigation over a large real project (Debian's PHP libraries, about 5,000 files): the time
# to answer a jump to declaration (a method through a typed parameter, a class through "use",
# a plain function), the "Jump to Declaration" dialog's refilter per typed character over every
# declaration of the index, and the code explorer's refresh of a 5,000-line file after an
# edit; next to the time the code manager takes to index the same folder.
# Usage: bench/navigate/run.sh BUILD_DIR [FOLDER]
set -euo pipefail
build=${1:-build}
folder=${2:-/usr/share/php}
cmake --build "$build" --target bench_navigate tessellon-cli -j2 >/dev/null
"$build/bin/bench_navigate" "$folder"
echo "index (cli):  $("$build/bin/tessellon-cli" index "$folder" | tr '\n' ' ')"
