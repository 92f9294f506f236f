#!/usr/bin/env bash
# Project panel speed against the targets (no peer tool): open a project of 50,000 files in
# 5,000 folders, expand a folder of 10,000 files, and the longest UI-thread stall meanwhile;
# five rounds, worst and median printed.
# Usage: bench/projects/run.sh BUILD_DIR [FOLDERS FILES BIG ROUNDS]
set -euo pipefail
build=${1:-build}
shift || true
cmake --build "$build" --target bench_projects >/dev/null
"$build/bin/bench_projects" "$@"
