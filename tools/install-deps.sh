#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessellon need.
# Idempotent: it asks apt only for what is missing and prints nothing when all is present.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev
  libcurl4-openssl-dev
  # embedded browser of the run and preview views
  qt6-webengine-dev
  # run and test: the real interpreter and debugger, a display for GUI checks
  php-cli php-cgi php-xdebug xvfb xauth
  # HTML Tidy for the Tidy commands
  tidy
  # language data sources and real-code fixtures
  w3c-sgml-lib libphp-adodb php-geshi python3
  # sanitizer and fuzzer builds
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet.
if ! $SUDO apt-get install -y -q "${missing[@]}" >/tmp/tessellon-apt.log 2>&1
then
  $SUDO apt-get update -q >/dev/null
  $SUDO apt-get install -y -q "${missing[@]}" >/tmp/tessellon-apt.log 2>&1 \
    || { cat /tmp/tessellon-apt.log; exit 1; }
fi
