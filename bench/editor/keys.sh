#!/bin/sh
# Usage: bench/editor/keys.sh BUILD_DIR [FILE]
# Keystroke-to-screen latency on a 10 MB PHP/HTML file (or FILE), Tessellon beside Geany,
# under Xvfb with a window manager, measured from outside by keylat (bench/xmeasure): once
# with keystrokes 120 ms apart (typing, TYPING_KEYS of them, default 200) and once 2000 ms
# apart (the first key after a pause, when the code manager has re-parsed and the syntax
# check has run; PAUSED_KEYS, default 100, so ~3.5 minutes per program). Prints median, p99
# and max for both, the resident memory after the keys, and the ratios to Geany.
# The region keylat watches is found by typing one "x" and looking at what changed
# (regionfind.c), minus its left end where the caret blinks.
# Geany is installed here for the comparison only; it is no dependency of Tessellon.
set -e
BUILD=$(cd "${1:?build folder}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
XMEASURE=${XMEASURE:-$HERE/../xmeasure}
TYPING_KEYS=${TYPING_KEYS:-200}
PAUSED_KEYS=${PAUSED_KEYS:-100}
WORK=$(mktemp -d)
trap 'kill $APP $WM $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT

need() { command -v "$1" >/dev/null 2>&1; }
if ! need geany || ! need Xvfb || ! need openbox \
    || [ ! -e /usr/include/X11/extensions/XTest.h ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        geany xvfb openbox libx11-dev libxtst-dev >/dev/null
fi
cmake --build "$BUILD" --target tessellon -j2 >/dev/null
cc -O2 -o "$WORK/xstart" "$XMEASURE/xstart.c" -lX11
cc -O2 -o "$WORK/keylat" "$XMEASURE/keylat.c" -lX11 -lXtst
cc -O2 -o "$WORK/regionfind" "$HERE/regionfind.c" -lX11 -lXtst

FILE=${2:-}
if [ -z "$FILE" ]; then
    FILE="$WORK/large_keys.php"
    python3 - "$FILE" <<'PY'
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
fi

Xvfb :58 -screen 0 1600x1000x24 >/dev/null 2>&1 &
XVFB=$!
sleep 1
DISPLAY=:58 openbox >/dev/null 2>&1 &
WM=$!
sleep 1
export DISPLAY=:58
mkdir -p "$WORK/config/Tessellon" "$WORK/geany"
printf '<?xml version="1.0"?>\n<Configuration><MainForm/></Configuration>\n' \
    > "$WORK/config/tessellon.xml"

for program in tessellon geany; do
    case $program in
    tessellon) set -- env XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK" \
                   "$BUILD/bin/tessellon" "$FILE" ;;
    geany) set -- geany --new-instance --no-session --no-plugins -c "$WORK/geany" "$FILE" ;;
    esac
    "$WORK/xstart" "$(basename "$FILE")" 60000 "$@" > "$WORK/out" 2>/dev/null &
    XS=$!
    for i in $(seq 1 600); do
        grep -qE '^(match|timeout)' "$WORK/out" && grep -q '^pid' "$WORK/out" && break
        sleep 0.1
    done
    APP=$(sed -n 's/^pid //p' "$WORK/out")
    sleep 5 # the first parse and paint settle
    # A click in the middle of the program's window puts focus and caret into the text.
    win=$(awk -v n="$(basename "$FILE")" '$1 == "event" && index($0, n) { print $3; exit }' \
        "$WORK/out")
    click=""
    if [ -n "$win" ]; then
        geo=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4}
              /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
              END {print int(x + w / 2), int(y + h / 2)}')
        click=$geo
    fi
    region=$("$WORK/regionfind" 700 $click || true)
    if [ "$region" = "none" ] || [ -z "$region" ]; then
        echo "$program: no screen change found for a keystroke"
    else
        set -- $region
        x=$(($1 + 24)); w=$(($3 > 48 ? $3 - 24 : $3))
        echo "$program: watching $x,$2 ${w}x$4"
        "$WORK/keylat" $x $2 $w $4 "$TYPING_KEYS" 120 5000 > "$WORK/$program.typing"
        "$WORK/keylat" $x $2 $w $4 "$PAUSED_KEYS" 2000 5000 > "$WORK/$program.paused"
        echo "$program typing:      $(grep -E '^(all|misses)' "$WORK/$program.typing" | tr '\n' ' ')"
        echo "$program after pause: $(grep -E '^(all|misses)' "$WORK/$program.paused" | tr '\n' ' ')"
        awk '/VmRSS/ {print $2}' /proc/$APP/status > "$WORK/$program.rss"
        echo "$program resident memory: $(cat "$WORK/$program.rss") kB"
    fi
    kill -9 "$APP" 2>/dev/null || true
    while kill -0 "$APP" 2>/dev/null; do sleep 0.1; done
    kill $XS 2>/dev/null || true
    wait $XS 2>/dev/null || true
    sleep 1
done

# Ratios Tessellon / Geany of the figures above.
field() { sed -n "s/^all: .* $2=\([0-9.]*\) .*/\1/p" "$WORK/$1" 2>/dev/null; }
ratio() { awk -v t="$1" -v g="$2" 'BEGIN { if (t != "" && g > 0) printf "%.2f", t / g; else print "n/a" }'; }
for run in typing paused; do
    for f in median p99 max; do
        t=$(field tessellon.$run $f); g=$(field geany.$run $f)
        echo "$run $f: tessellon ${t:-n/a} ms, geany ${g:-n/a} ms, ratio $(ratio "$t" "$g")"
    done
done
t=$(cat "$WORK/tessellon.rss" 2>/dev/null); g=$(cat "$WORK/geany.rss" 2>/dev/null)
echo "resident memory: tessellon ${t:-n/a} kB, geany ${g:-n/a} kB, ratio $(ratio "$t" "$g")"
