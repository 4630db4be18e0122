#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Skips the work when everything is already there; safe to run again.
# Packages given as arguments are installed too (`make fuzz` adds clang).
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-multimedia-dev qt6-tools-dev
  libqt6svg6 qt6-qpa-plugins
  libicu-dev libsqlite3-dev libminizip-dev zlib1g-dev
  libplist-dev libical-dev libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth
  libreoffice-calc-nogui python3-openpyxl libxlsxwriter-dev
  python3 python3-icalendar
  postgresql-15 qtkeychain-qt6-dev
  python3-holidays python3-pil
  qpdf poppler-utils libqpdf-dev pngcheck
  dbus
  fonts-liberation2
  libplist-utils
  desktop-file-utils
  xdg-utils libglib2.0-bin
  openbox xdotool x11-utils imagemagick
  sqlite3 unzip gnome-keyring
  qt6-positioning-dev libqt6positioning6-plugins
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
