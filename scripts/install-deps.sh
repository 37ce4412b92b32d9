#!/bin/sh
# Installs what building and running vadazored needs on Debian 12 (with the
# manual, made by cmark-gfm, and the Debian package: dpkg-shlibdeps, file).
# Runs apt-get through sudo unless already root.
set -eu
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ make \
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev qt6-charts-dev libqt6opengl6-dev \
  libsqlite3-dev libicu-dev \
  libqt6sql6-psql libpq-dev \
  pkg-config mdbtools-dev mdbtools libxcb-xinput-dev \
  qt6-gtk-platformtheme libqt6printsupport6 \
  fonts-wqy-zenhei fonts-noto-cjk fonts-arphic-ukai \
  qt6-translations-l10n \
  cmark-gfm dpkg-dev file \
  "$@"
