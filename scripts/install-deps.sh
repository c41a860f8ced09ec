#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the suite need.
# Idempotent: packages already present are not touched, and apt-get update runs at
# most once per call, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  # `cmake --install` writes the installed programs' library search path with it
  patchelf
  clang libclang-rt-14-dev lld
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev-tools
  liblcms2-dev libusb-1.0-0-dev libcurl4-openssl-dev libzip-dev libssl-dev zlib1g-dev
  libx11-dev libx11-xcb-dev libxcb-shm0-dev libxrandr-dev libxfixes-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth x11-xserver-utils x11-utils trayer xdotool dbus dbus-x11 dbus-tests at-spi2-core
  # scripts/run.sh --screenshots: a picture of a window (xwd) written as PNG
  x11-apps netpbm
  poppler-utils unrtf python3 openssl ca-certificates
  opencolorio-tools
  # collink, a peer of the 3D-LUT export in bench/lut-peers.sh
  argyll
  icc-profiles-free
  locales
  colord polkitd weston xwayland qtwayland5 xiccd mutter
  openbox metacity xfwm4 xfce4-panel tint2 xfconf
  # kwin as Plasma runs it on X11, with its default (Breeze) window decoration
  kwin-x11 kwin-style-breeze
  desktop-file-utils
  # a dark colour scheme (its "darker" palette) for the programs' tests under one
  qt5ct
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Files, names and numbers are tested under a German (decimal comma), a Turkish
# (dotless lower-case "I"), an Arabic and a Persian (right-to-left, Arabic decimal
# mark) locale as well.
locales_needed=(de_DE.UTF-8 tr_TR.UTF-8 ar_EG.UTF-8 fa_IR.UTF-8)
generate=0
for loc in "${locales_needed[@]}"; do
  pattern="^${loc%%.*}\\.utf-\\?8\$"
  if ! locale -a 2>/dev/null | grep -qi "$pattern"; then
    if [ -f /etc/locale.gen ]; then
      "${sudo_cmd[@]}" sed -i "s/^# *${loc} UTF-8/${loc} UTF-8/" /etc/locale.gen
      grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
      generate=1
    fi
  fi
done
if [ "$generate" -eq 1 ]; then
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
