#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessellon need.
# Idempotent: it asks apt only for what is missing and prints nothing when all is present.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev
  libcurl4-openssl-dev
  # run and test: the real interpreter and debugger, a display for GUI checks
  php-cli php-cgi php-xdebug xvfb xauth
  # language data sources and real-code fixtures
  w3c-sgml-lib libphp-adodb php-geshi python3
  # modern PHP (7/8) real-code fixtures
  php-parser php-laravel-framework
  # sanitizer and fuzzer builds
  clang libclang-rt-14-dev
)

# Real-code fixtures and the formatter's peer tool, installed without recommended packages
# (phpmyadmin would otherwise bring a web server).
NO_RECOMMENDS=(php-codesniffer php-parser php-laravel-framework phpmyadmin)

missing_norec=()
for p in "${NO_RECOMMENDS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing_norec+=("$p")
  fi
done
if [ ${#missing_norec[@]} -ne 0 ]; then
  NR_SUDO=""
  if [ "$(id -u)" -ne 0 ]; then NR_SUDO="sudo"; fi
  echo "Installing: ${missing_norec[*]}"
  if ! DEBIAN_FRONTEND=noninteractive $NR_SUDO apt-get install -y -q --no-install-recommends \
      "${missing_norec[@]}" >/tmp/tessellon-apt.log 2>&1; then
    $NR_SUDO apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $NR_SUDO apt-get install -y -q --no-install-recommends \
      "${missing_norec[@]}" >/tmp/tessellon-apt.log 2>&1 || { cat /tmp/tessellon-apt.log; exit 1; }
  fi
fi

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
