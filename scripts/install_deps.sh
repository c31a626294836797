#!/usr/bin/env bash
# Installs every Debian package Ferrolume needs to build, test and run.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config
  locales libssl-dev libargon2-dev libzxcvbn-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev qt6-translations-l10n
  qt6-image-formats-plugins qt6-pdf-dev
  fonts-noto-color-emoji fonts-noto-core fonts-dejavu-core
  xvfb xauth dbus libqt6dbus6
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
  librsvg2-bin dpkg-dev file
  desktop-file-utils appstream lintian man-db
  clang libclang-rt-14-dev lld clang-tidy clang-format python3
  syncthing
  time
)

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi

# The tests check that sizes and dates keep their format under the Spanish
# locale the interface is written for (a decimal comma); a fresh container
# has only C and POSIX.
ensure_spanish_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
    $SUDO localedef -i es_ES -c -f UTF-8 -A /usr/share/locale/locale.alias es_ES.UTF-8
  fi
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  ensure_spanish_locale
  exit 0
fi

echo "Instalando paquetes: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_spanish_locale
