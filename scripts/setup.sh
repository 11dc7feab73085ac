#!/usr/bin/env bash
# Installs what building, testing and packaging need, when it is missing; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake
  libgtest-dev libbenchmark-dev
  qt6-base-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libgif-dev
  libuemf-dev
  fonts-dejavu-core fonts-liberation2 fonts-noto-mono fonts-urw-base35
  # Installing and packaging: manual pages, desktop and AppStream checks, the Debian package.
  help2man man-db groff-base bsdextrautils desktop-file-utils appstream dpkg-dev
  libpng-dev libfontconfig-dev
  # Running the desktop entry's command on a display of its own.
  xvfb xauth
)

# One query for all of them: the packages that dpkg reports as installed.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null \
  | awk '$1 == "ii" {print $2}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
