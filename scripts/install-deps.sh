#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need. Idempotent and quiet when
# nothing is missing. Needs root (or sudo) only when something has to be installed.
# --fuzz adds what the fuzz targets need (clang and its libFuzzer runtime), for SANITIZE=1 ./test.sh.
set -euo pipefail

PACKAGES=(
  cmake make g++ pkg-config python3
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5serialport5-dev qtdeclarative5-dev libqt5quickwidgets5 libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-dialogs
  qml-module-qtquick-layouts qml-module-qtquick-extras qml-module-qtqml-models2 qml-module-qt-labs-qmlmodels
  qml-module-qtquick-window2 qml-module-qtquick-privatewidgets
  libftdi1-dev
  xvfb xauth
  desktop-file-utils
  ola tshark
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
[[ "${1:-}" == "--fuzz" ]] && PACKAGES+=("${FUZZ_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; the tests read saved captures only, so the answer is no.
if [[ " ${missing[*]} " == *" tshark "* ]]; then
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
