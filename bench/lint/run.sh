#!/usr/bin/env bash
# Live syntax check latency next to `php -l` alone on the same 5,000-line file.
# Usage: bench/lint/run.sh BUILD_DIR [FILE]
set -euo pipefail
build=${1:-build}
shift || true
"$build/bin/bench_lint" "$@"
