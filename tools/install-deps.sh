#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessellon need.
# Idempotent: it asks apt only for what is missing and prints nothing when all is present.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev
  libcurl4-openssl-dev libssl-dev
  # embedded browser of the run and preview views
  qt6-webengine-dev
  # run and test: the real interpreter and debugger, a display for GUI checks
  php-cli php-cgi php-xdebug xvfb xauth
  # HTML Tidy for the Tidy commands
  tidy
  # language data sources and real-code fixtures
  w3c-sgml-lib libphp-adodb php-geshi python3
  # the FTP server the FTP tests start on 127.0.0.1, and the SSH server of the SFTP tests
  # (run by the tests as the test user, with their own configuration and host key)
  python3-pyftpdlib openssh-server
  # desktop files: icon rendering, validators for the install check, the package tools
  librsvg2-bin desktop-file-utils appstream dpkg-dev
  # sanitizer and fuzzer builds
  clang libclang-rt-14-dev
  # PHP manual lookup: the compiled help reader, and chmcmd that builds the test's help file
  libchm-dev fp-utils
)

# Installed without the packages they recommend: the secret-store client (stored passwords),
# whose keyring daemon the desktop brings; the modern real-code fixtures (PHP-Parser, Laravel,
# phpMyAdmin) and the formatter's peer tool, where phpMyAdmin would otherwise bring a web
# server and a database. Only their PHP sources are read.
NO_RECOMMENDS=(qtkeychain-qt6-dev php-codesniffer php-parser php-laravel-framework phpmyadmin)

missing_of() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

mapfile -t missing < <(missing_of "${PACKAGES[@]}")
mapfile -t missing_norec < <(missing_of "${NO_RECOMMENDS[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_norec[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt-get install with the given options; a fresh machine may have no package lists yet.
apt_install() {
  if ! $SUDO apt-get install -y -q "$@" >/tmp/tessellon-apt.log 2>&1; then
    $SUDO apt-get update -q >/dev/null
    $SUDO apt-get install -y -q "$@" >/tmp/tessellon-apt.log 2>&1 \
      || { cat /tmp/tessellon-apt.log; exit 1; }
  fi
}

if [ ${#missing[@]} -ne 0 ]; then
  # The SFTP tests start their own sshd on 127.0.0.1. Installing the server for them must not
  # leave a system SSH service open on the machine: the package's service never runs while
  # this file exists (delete it to use the machine's SSH service).
  if printf '%s\n' "${missing[@]}" | grep -qx openssh-server; then
    $SUDO mkdir -p /etc/ssh
    $SUDO touch /etc/ssh/sshd_not_to_be_run
    echo "Note: the system SSH service stays off (/etc/ssh/sshd_not_to_be_run)."
  fi
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi
if [ ${#missing_norec[@]} -ne 0 ]; then
  # No database set-up and no web server configuration for phpMyAdmin.
  printf '%s\n' 'phpmyadmin phpmyadmin/dbconfig-install boolean false' \
    'phpmyadmin phpmyadmin/reconfigure-webserver multiselect' | $SUDO debconf-set-selections
  echo "Installing: ${missing_norec[*]}"
  apt_install --no-install-recommends "${missing_norec[@]}"
fi
