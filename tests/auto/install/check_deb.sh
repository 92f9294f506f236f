#!/usr/bin/env bash
# Builds the Debian package with CPack into a temporary folder and checks its control fields
# and contents: what apt needs to install it on a fresh Debian 12 and what the desktop needs.
# usage: check_deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
app=org.korvane.Tessellon

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/tessellon_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work"; fail "no $deb"; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tessellon ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends=$(field Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6xml6 \
           libqscintilla2-qt6 libqt6svg6 libc6 libstdc++6; do
  grep -q "\b$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
recommends=$(field Recommends)
for pkg in php-cli php-xdebug; do
  grep -q "\b$pkg\b" <<<"$recommends" || fail "Recommends lacks $pkg: $recommends"
done

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/tessellon ./usr/bin/tessellon-cli \
         ./usr/share/applications/$app.desktop ./usr/share/metainfo/$app.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$app.svg \
         ./usr/share/icons/hicolor/48x48/apps/$app.png \
         ./usr/share/man/man1/tessellon.1.gz ./usr/share/man/man1/tessellon-cli.1.gz \
         ./usr/share/tessellon/Data/libraries/autocomplete_org.xml; do
  grep -qxF "$f" "$work/contents" || fail "the package lacks $f"
done
! grep -q '^\./usr/share/tessellon/desktop' "$work/contents" \
  || fail "the desktop sources leaked into share/tessellon"
! grep -qv '^\./usr\(/\|$\)\|^\./$' "$work/contents" || fail "files outside /usr"
# Stripped binaries: a package with the build's debug information would be several times
# larger than needed.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/tessellon-cli >"$work/cli"
! readelf -S "$work/cli" | grep -q '\.debug_info' || fail "binaries are not stripped"
echo "package check passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"
