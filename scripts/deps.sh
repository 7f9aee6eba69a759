#!/usr/bin/env bash
# Installs everything the till needs to build, run and be tested on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev libqt6sql6-sqlite libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qttest
  qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
  libbenchmark-dev fonts-dejavu-core
  xvfb xauth dbus dbus-x11 gnome-keyring
  libqrencode-dev libcups2-dev cups cups-client libsimdjson-dev
  qt6-multimedia-dev openssl libssl-dev libsqlite3-dev qt6-svg-dev desktop-file-utils appstream
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
