#!/bin/sh
# Usage: bench/startup/run.sh BUILD_DIR [RUNS]
# Start-up to a visible file, Tessellon beside Geany, under Xvfb with a window manager: each
# program is started with a file on its command line and timed (by xstart, bench/xmeasure) until a
# window whose title names the file is viewable. Runs alternate between the programs; a small
# PHP file and a 10 MB PHP/HTML file are timed. Prints every run, the medians and the ratios.
# Geany is installed here for the comparison only; it is no dependency of Tessellon.
set -e
BUILD=$(cd "${1:?build folder}" && pwd)
RUNS=${2:-5}
XMEASURE=${XMEASURE:-$(cd "$(dirname "$0")/../xmeasure" && pwd)}
WORK=$(mktemp -d)
trap 'kill $WM $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT

need() { command -v "$1" >/dev/null 2>&1; }
if ! need geany || ! need Xvfb || ! need openbox \
    || [ ! -e /usr/include/X11/extensions/XTest.h ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        geany xvfb openbox libx11-dev libxtst-dev >/dev/null
fi
cmake --build "$BUILD" --target tessellon -j2 >/dev/null
cc -O2 -o "$WORK/xstart" "$XMEASURE/xstart.c" -lX11

# Test files: a small one and a 10 MB one (the bench_editor text, repeated).
printf '<?php\necho "hello";\n' > "$WORK/small_start.php"
python3 - "$WORK/large_start.php" <<'PY'
import sys
unit = ('<html><body>\n<?php\nfunction listRows(array $rows) {\n'
        '    foreach ($rows as $key => $row) {\n'
        '        printf("<tr><td>%s</td></tr>\\n", htmlspecialchars($row["name"]));\n'
        '    }\n}\n?>\n<table class="list"><tr><th>Name</th></tr></table>\n</body></html>\n')
with open(sys.argv[1], 'w') as f:
    n = 0
    while n < 10 * 1024 * 1024:
        f.write(unit)
        n += len(unit)
PY

DISPLAY_NUM=:57
Xvfb $DISPLAY_NUM -screen 0 1600x1000x24 >/dev/null 2>&1 &
XVFB=$!
sleep 1
DISPLAY=$DISPLAY_NUM openbox >/dev/null 2>&1 &
WM=$!
sleep 1
export DISPLAY=$DISPLAY_NUM

# Own settings and data for both programs, so neither restores a session or asks questions.
mkdir -p "$WORK/config/Tessellon" "$WORK/geany"
printf '<?xml version="1.0"?>\n<Configuration><MainForm/></Configuration>\n' \
    > "$WORK/config/tessellon.xml"

# Prints the milliseconds until a window whose title names FILE is viewable.
one() { # PROGRAM FILE
    name=$(basename "$2")
    case $1 in
    tessellon) set -- env XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK" \
                   "$BUILD/bin/tessellon" "$2" ;;
    geany) set -- geany --new-instance --no-session --no-plugins -c "$WORK/geany" "$2" ;;
    esac
    "$WORK/xstart" "$name" 30000 "$@" > "$WORK/out" 2>/dev/null &
    xs=$!
    for i in $(seq 1 300); do
        if grep -q '^pid' "$WORK/out" 2>/dev/null && grep -qE '^(match|timeout)' "$WORK/out"; then
            break
        fi
        sleep 0.1
    done
    pid=$(sed -n 's/^pid //p' "$WORK/out")
    # Gone for good before the next run: a window left over would match the next title, and
    # a Tessellon still running would take the next start's file as a hand-over.
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    fi
    kill $xs 2>/dev/null || true
    wait $xs 2>/dev/null || true
    sleep 0.5
    sed -n 's/^match \([0-9.]*\) .*/\1/p' "$WORK/out" | head -n 1
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "n/a"}'; }

for file in small_start.php large_start.php; do
    : > "$WORK/t.$file"; : > "$WORK/g.$file"
    for run in $(seq 1 "$RUNS"); do
        t=$(one tessellon "$WORK/$file"); g=$(one geany "$WORK/$file")
        echo "$file run $run: tessellon ${t:-timeout} ms, geany ${g:-timeout} ms"
        [ -n "$t" ] && echo "$t" >> "$WORK/t.$file"
        [ -n "$g" ] && echo "$g" >> "$WORK/g.$file"
    done
    tm=$(median < "$WORK/t.$file"); gm=$(median < "$WORK/g.$file")
    ratio=$(awk -v t="$tm" -v g="$gm" 'BEGIN { if (g > 0) printf "%.2f", t / g; else print "n/a" }')
    echo "$file: median tessellon $tm ms, geany $gm ms, ratio $ratio"
done
