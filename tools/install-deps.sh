#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev libx11-dev libxext-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang
  xvfb xauth tmux clang-format xdotool imagemagick
  desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl appstream
  libxml2-utils groff man-db x11-utils nlohmann-json3-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev libgif-dev ffmpeg gifsicle pngcheck
  sox time)

updated=no
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = no ]; then
    $sudo apt-get update -y || true
    updated=yes
  fi
  $sudo apt-get install -y "${missing[@]}"
}

install_missing "${packages[@]}"
# The fuzzers' runtime must be the one of the clang just installed.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"
