#!/usr/bin/env bash
# Installs what Tindelle needs to build and test on Debian 12, skipping what is
# already there. Non-interactive; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-webengine-dev qt6-multimedia-dev libqt6opengl6-dev
  libical-dev libbenchmark-dev libx11-dev libxtst-dev libecal2.0-dev evolution-data-server
  xvfb xauth dbus dbus-daemon libgl1-mesa-dri python3-dbusmock openbox xdotool libxcb1-dev libpng-dev libjpeg-dev
  fonts-dejavu-core fonts-noto-color-emoji fonts-quicksand adwaita-icon-theme
  fonts-crosextra-caladea fonts-jetbrains-mono fonts-comic-neue qt6-image-formats-plugins libmd4c-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
