#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; installs
# only what is missing, so it is cheap to run again.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev libqt6sql6-sqlite
    qt6-base-private-dev qt6-declarative-private-dev qt6-declarative-dev-tools qt6-shadertools-dev  # QML and shaders built ahead
    qml6-module-qtqml qml6-module-qtqml-models  # the type descriptions qmllint reads
    qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-shapes
    qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects qml6-module-qttest
    libgl1-mesa-dri xvfb xauth
    unzip jq  # jq: a strict reader of the command line's JSON
    faketime  # the history under a clock set ahead
    dbus-daemon librsvg2-bin trayer dunst
    libxcb1-dev
    g++-mingw-w64-x86-64 wine wine64  # the Win32 layer, built and tested under wine
    clang-14 libclang-rt-14-dev llvm-14 libsqlite3-dev  # fuzz targets (tools/fuzz.sh), sanitizer stacks
    clang-format-14  # the layout check (tools/format-check.sh)
    x11-apps imagemagick dbus at-spi2-core python3-pyatspi python3-tk xdotool x11-utils
    python3-gi fonts-dejavu-core  # the pictures' quiet notification service and contact sheets
    python3-dbus weston qt6-wayland  # the tray's status notifier host and the Wayland test
    debhelper dpkg-dev lintian appstream desktop-file-utils  # the Debian package and its checks
    bash-completion zsh fish  # the shell completions, loaded by each shell
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
