#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tindrel need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build ccache pkg-config git python3 \
    juce-modules-source fst-dev \
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev \
    libxrandr-dev libxcursor-dev libxrender-dev libxdamage-dev libxtst-dev libcurl4-openssl-dev \
    libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev libfftw3-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb x11-utils x11-xserver-utils xauth gdb \
    fonts-inter fonts-roboto-unhinted fonts-dejavu-core \
    lame
