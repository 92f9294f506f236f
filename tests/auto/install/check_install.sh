#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs from it: the
# files in their places, the desktop entry and AppStream metainfo valid, icons of the sizes
# their folders promise, man pages that list every command, and the installed programs
# running from a moved prefix while the build and source trees are out of their reach.
# usage: check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
version=$3
app=org.korvane.Tessellon

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/stage/usr" >"$work/install.log" \
  || { cat "$work/install.log"; fail "cmake --install"; }
p=$work/stage/usr

for f in bin/tessellon bin/tessellon-cli \
         share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app.svg \
         share/man/man1/tessellon.1.gz share/man/man1/tessellon-cli.1.gz \
         share/tessellon/Data/libraries/autocomplete_org.xml; do
  [ -e "$p/$f" ] || fail "not installed: $f"
done
for f in bin/tessellon bin/tessellon-cli; do [ -x "$p/$f" ] || fail "not executable: $f"; done
[ ! -e "$p/share/tessellon/desktop" ] || fail "the desktop sources leaked into share/tessellon"

# Desktop entry and metainfo, with the validators desktops and software centres use.
desktop-file-validate "$p/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$p/share/metainfo/$app.metainfo.xml" \
  || fail "appstreamcli validate"
entry=$p/share/applications/$app.desktop
grep -qx "Exec=tessellon %F" "$entry" || fail "Exec does not start the installed tessellon"
grep -qx "Icon=$app" "$entry" || fail "Icon is not the installed icon's name"
for type in application/x-php text/html text/css application/javascript application/xml \
            application/sql text/x-python text/x-java; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "the desktop entry does not offer $type"
done
release=$(grep -o '<release version="[^"]*"' "$p/share/metainfo/$app.metainfo.xml" \
          | head -n1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "newest metainfo release is $release, the program is $version"

# Every PNG lies in the folder of its size (width and height are bytes 16-23 of a PNG).
count=0
for png in "$p"/share/icons/hicolor/*/apps/$app.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png: no PNG"
  w=$(od -An -tu4 --endian=big -j16 -N4 "$png" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$png" | tr -d ' ')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
  count=$((count + 1))
done
[ "$count" -ge 6 ] || fail "only $count PNG icon sizes"
for size in 16x16 32x32 48x48 128x128 256x256; do
  [ -e "$p/share/icons/hicolor/$size/apps/$app.png" ] || fail "no $size icon"
done

# Move the prefix away from where it was installed, then run the programs with the build and
# source trees hidden behind empty folders (a private mount namespace when the system allows
# one; otherwise the move alone).
mv "$p" "$work/moved"
p=$work/moved
mkdir -p "$work/home"
# A clean environment, except the sanitizer options of an instrumented build.
keep=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  [ -z "${!v:-}" ] || keep+=("$v=${!v}")
done
run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
      XDG_DATA_HOME="$work/home/none" XDG_DATA_DIRS="$work/none" QT_QPA_PLATFORM=offscreen \
      "${keep[@]}" "$@"
}
hide=()
if unshare --mount --map-root-user true 2>/dev/null; then
  hide=(unshare --mount --map-root-user sh -c \
        'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && cd / && exec "$@"' \
        hide "$build" "$source")
else
  echo "note: no private mount namespace here; the build tree stays visible" >&2
fi
out=$(run "${hide[@]}" "$p/bin/tessellon-cli" --version) || fail "installed --version failed"
[ "$out" = "tessellon-cli $version" ] || fail "installed --version printed: $out"
paths=$(run "${hide[@]}" "$p/bin/tessellon-cli" paths) || fail "installed paths: $paths"
grep -qx "data	$p/share/tessellon/" <<<"$paths" || fail "data not found in the prefix: $paths"
if [ ${#hide[@]} -gt 0 ]; then
  # Inside the namespace the build tree must really be empty, or the check above proves nothing.
  run "${hide[@]}" sh -c '[ ! -e "$1" ] || [ -z "$(ls -A "$1")" ]' check "$build" \
    || fail "the build tree was not hidden"
fi
for bin in tessellon tessellon-cli; do
  libs=$(ldd "$p/bin/$bin")
  ! grep -q "not found" <<<"$libs" || fail "$bin: $libs"
  ! grep -qF "$build" <<<"$libs" || fail "$bin loads libraries from the build tree"
done

# Man pages: both uncompress, and the CLI's lists every command its --help names.
zcat "$p/share/man/man1/tessellon.1.gz" | grep -q '^\.TH TESSELLON 1 .*'"$version" \
  || fail "tessellon.1 has no title line with the version"
cli_page=$(zcat "$p/share/man/man1/tessellon-cli.1.gz")
commands=$(run "$p/bin/tessellon-cli" --help | sed -n '/^Commands:/,$p' | awk 'NR>1{print $1}')
[ -n "$commands" ] || fail "tessellon-cli --help lists no commands"
for c in $commands; do
  grep -qx "\.B ${c//-/\\\\-}" <<<"$cli_page" || fail "tessellon-cli.1 lacks the command $c"
done
echo "install check passed: $(find "$p" -type f | wc -l) files"
