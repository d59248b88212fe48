#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
# Idempotent: only packages that are missing are fetched.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git ccache mold
  # libFuzzer: clang only recommends its runtime, so it is named here
  clang libclang-rt-14-dev
  # Qt 6 and QML modules
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  qml6-module-qttest qt6-translations-l10n qt6-l10n-tools
  # async, secure store, control plane
  qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
  qt6-httpserver-dev libqt6sql6-sqlite libqt6opengl6-dev
  # D-Bus session for the notification and keyring tests
  dbus-daemon dbus-x11
  # screens by eye, fonts; the headless demo's clicks
  xvfb xauth x11-apps imagemagick fonts-noto-cjk fonts-noto-color-emoji xdotool
  # the build cuts the bundled CJK faces from fonts-noto-cjk with fontTools
  python3-fonttools
  # real tunnel tests and the demo's tunnel (the lab's resolver, ping across the tunnel); setfacl,
  # the start script's way to let one user read
  openvpn iproute2 openssl procps acl dnsmasq-base iputils-ping
  # the root helper: pkexec runs it, polkitd (its DTD and the live check of the actions) reads
  # its actions, xmllint validates them
  pkexec polkitd libxml2-utils
  # the helper's firewall tables (a package dependency) and the tunnel tests' captures
  nftables tcpdump
  # the Debian package: cpack's dependency scan, and the checks of the installed files
  dpkg-dev file desktop-file-utils appstream
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (apt-get needs it)" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
