#!/usr/bin/env bash
# Installs the Debian packages the project needs: apt-get update once, then only what is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libcrypto++-dev libssl-dev openssl zlib1g-dev libboost-dev curl
  libasound2-dev libpulse-dev libjack-jackd2-dev alsa-utils python3-scipy
  pulseaudio pulseaudio-utils jackd2
  clang libclang-rt-14-dev clang-format lld
  python3 python3-dbusmock dbus tzdata
  fonts-dejavu-core fonts-liberation
  poppler-utils
  xvfb xauth openbox
  tshark chrony faketime ola iproute2
  chromium-headless-shell
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  # Passed through env so that sudo does not drop it: no package may stop to ask a question.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
