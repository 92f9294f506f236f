#!/bin/sh
# Usage: bench/editor/run.sh BUILD_DIR [FILE]
# Prints full-styling times of our web lexer and QScintilla's HTML lexer on the same 10 MB
# PHP/HTML text, their ratio, and the re-styling time after one keystroke in the middle.
set -e
BUILD=${1:?build folder}
shift
cmake --build "$BUILD" --target bench_editor -j2 >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bin/bench_editor" "$@"
