#!/usr/bin/env bash
# Step -> panels (call stack, contexts, a watch) refilled and laid out offscreen with a
# 1,000-element array in scope and open, beside Xdebug's own round trip measured by a
# minimal raw DBGp client doing the same commands.
# Usage: bench/debug/run.sh BUILD_DIR [STEPS]
set -euo pipefail
build=${1:-build}
steps=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target bench_debug >/dev/null
"$build/bin/bench_debug" "$here/step.php" "$steps"
python3 "$here/peer.py" "$here/step.php" "$steps"
