#!/usr/bin/env bash
# Shared set-up of ./scripts/run and ./scripts/test: installs what is missing
# on a Debian machine. The package list lives here and nowhere else.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config clang-format git
  qtbase5-dev qtbase5-dev-tools
  # Qt's platform interface: tests hand input to the window system's queue.
  qtbase5-private-dev
  librtmidi-dev libasound2-dev libjack-jackd2-dev libtinyxml2-dev zlib1g-dev libspeexdsp-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-font-awesome jackd2 sox
  # PipeWire's JACK, which most desktops have: the real-JACK tests run on it
  # too, under a private PipeWire with its session manager on a bus of its own.
  pipewire pipewire-jack wireplumber dbus
  # Stand-ins for the forms' Windows fonts: Arial's widths, Chinese glyphs.
  fonts-liberation2 fonts-wqy-microhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # jackd2 asks about realtime priority otherwise, and CI has no terminal.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
