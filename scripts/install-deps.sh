#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the suite need,
# and the locales the tests use. Idempotent: packages already present are not
# touched, and apt-get update runs at most once per call, only when something is
# missing.
#
# The work is done as root: by root itself, or through sudo where it lets this
# account (asking for the password on a terminal). Where neither can be had, the
# script says what is missing and the one command that installs it, and ends with
# status 1. A package whose configuration another program left unfinished
# (dpkg's "half-configured" or "unpacked") is configured by apt-get with the ones
# it installs, and where dpkg itself was interrupted, dpkg --configure -a runs
# first, as apt asks; a package that only awaits the triggers of another (a
# manual page or icon index to update) is installed already.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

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

# dpkg's word for where a package stands: "installed", "half-configured",
# "triggers-pending", ... ; "not-installed" or empty when it is not there.
missing=() unfinished=()
for p in "${packages[@]}"; do
  case "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" in
    installed | triggers-pending | triggers-awaited) ;;
    half-configured | unpacked) unfinished+=("$p") ;;
    *) missing+=("$p") ;;
  esac
done

# Files, names and numbers are tested under a German (decimal comma), a Turkish
# (dotless lower-case "I"), an Arabic and a Persian (right-to-left, Arabic decimal
# mark) locale as well.
locales_needed=(de_DE.UTF-8 tr_TR.UTF-8 ar_EG.UTF-8 fa_IR.UTF-8)
locales_missing=()
for loc in "${locales_needed[@]}"; do
  pattern="^${loc%%.*}\\.utf-\\?8\$"
  if ! locale -a 2>/dev/null | grep -qi "$pattern" && [ -f /etc/locale.gen ]; then
    locales_missing+=("$loc")
  fi
done

to_install=("${missing[@]}" "${unfinished[@]}")
if [ ${#to_install[@]} -eq 0 ] && [ ${#locales_missing[@]} -eq 0 ]; then
  exit 0
fi

# How this account does the work as root: as root, or through sudo. Asked only
# here, where there is work to do.
as_root=() refusal=''
if [ "$(id -u)" -eq 0 ]; then
  :
elif ! command -v sudo >/dev/null 2>&1; then
  refusal="this account is not root, and sudo is not installed"
elif sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; then
  as_root=(sudo)
elif [ -t 0 ]; then
  refusal="this account is not root, and sudo did not let it"
else
  refusal="this account is not root, and sudo asks for a password where there is no terminal to give it"
fi

if [ -n "$refusal" ]; then
  {
    [ ${#missing[@]} -eq 0 ] || echo "scripts/install-deps.sh: these packages are not installed: ${missing[*]}"
    [ ${#unfinished[@]} -eq 0 ] ||
      echo "scripts/install-deps.sh: these packages were left unfinished by another program: ${unfinished[*]}"
    [ ${#locales_missing[@]} -eq 0 ] ||
      echo "scripts/install-deps.sh: these locales are not generated: ${locales_missing[*]}"
    echo "They cannot be installed from here: $refusal. As root, this one command installs them:"
    if [ ${#locales_missing[@]} -gt 0 ]; then
      echo "  su -c 'bash $script'"
    else
      echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${to_install[*]}'"
    fi
  } >&2
  exit 1
fi

if [ ${#to_install[@]} -gt 0 ]; then
  echo "Installing: ${to_install[*]}"
  # apt-get configures the packages left unfinished with the rest. Another program
  # installing packages holds dpkg's lock: apt-get waits for it, at most 5 minutes.
  apt_get() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"
  }
  apt_get update -qq
  if ! apt_get install -y -qq --no-install-recommends "${to_install[@]}"; then
    # Where dpkg itself was interrupted apt-get stops and asks for this first.
    echo "Configuring what dpkg left unfinished (dpkg --configure -a), then installing again"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive dpkg --configure -a
    apt_get install -y -qq --no-install-recommends "${to_install[@]}"
  fi
fi

if [ ${#locales_missing[@]} -gt 0 ]; then
  for loc in "${locales_missing[@]}"; do
    "${as_root[@]}" sed -i "s/^# *${loc} UTF-8/${loc} UTF-8/" /etc/locale.gen
    grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${as_root[@]}" locale-gen >/dev/null
fi
