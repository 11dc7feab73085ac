#!/usr/bin/env bash
# Installs what building and testing need, when it is missing; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake
  libgtest-dev libbenchmark-dev
  qt6-base-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libgif-dev
  libuemf-dev
  fonts-dejavu-core fonts-liberation2
  libpng-dev libfontconfig-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
