#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the display-analysis
# program.
#
#   scripts/run.sh [--real | --virtual] [program arguments...]
#   scripts/run.sh --print-sensor-vendor
#
# Without --real or --virtual the program works with the real displays and sensor
# when a suite colorimeter is on the USB bus, and otherwise in the default virtual
# world (simulated displays and colorimeter), which it says here and in its
# window title. A world set in QUELLO_VIRTUAL_WORLD is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=auto
case "${1:-}" in
  --real) mode=real; shift ;;
  --virtual) mode=virtual; shift ;;
  # The vendor id this script looks for, as four hex digits, and nothing else.
  --print-sensor-vendor) mode=print-sensor-vendor; shift ;;
esac

# The suite's USB vendor id as four hex digits, from QUELLO_SENSOR_VENDOR_ID read
# by the programs' own rule (qsensors::vendorIdFromText): 1 to 65535 in decimal
# without a leading zero, or 0x and one to four hexadecimal digits. Any other text
# names no id; like the programs, this says so on stderr and takes the default.
# The text is checked before the shell computes with it.
sensor_vendor_hex() {
  local text="${QUELLO_SENSOR_VENDOR_ID:-}" value=0
  local hex='0123456789abcdefABCDEF'
  if [[ -z "$text" ]]; then
    value=$((16#0a0d))
  elif [[ "$text" =~ ^0[xX]([$hex]{1,4})$ ]]; then
    value=$((16#${BASH_REMATCH[1]}))
  elif [[ "$text" =~ ^[123456789][0123456789]{0,4}$ ]]; then
    value=$((10#$text))
  fi
  if (( value < 1 || value > 0xffff )); then
    echo "QUELLO_SENSOR_VENDOR_ID \"$text\" is no USB vendor id: write 1 to 65535 in decimal without" \
      "a leading zero, or 0x and one to four hexadecimal digits. The default 0x0a0d is used." >&2
    value=$((16#0a0d))
  fi
  printf '%04x' "$value"
}

# A suite colorimeter: the vendor id given (four hex digits) with one of the suite's
# sensors' product ids.
suite_sensor_present() {
  local vendor="$1" dev
  for dev in /sys/bus/usb/devices/*; do
    [[ -r "$dev/idVendor" && -r "$dev/idProduct" ]] || continue
    [[ "$(cat "$dev/idVendor")" == "$vendor" ]] || continue
    case "$(cat "$dev/idProduct")" in
      0a00|0a0a|0a0b|0500) return 0 ;;
    esac
  done
  return 1
}

if [[ "$mode" == print-sensor-vendor ]]; then
  sensor_vendor_hex
  echo
  exit 0
fi

# A window needs a desktop session (or a virtual X server). The programs draw
# through an X server: on a Wayland desktop that is its Xwayland, which the
# desktop names in DISPLAY beside WAYLAND_DISPLAY, and such a session is a desktop
# like any other. A Wayland session without Xwayland has no X server to offer,
# and QT_QPA_PLATFORM=wayland does not change that. Said before anything is
# installed or built; only a platform that shows no window (offscreen) needs none.
needs_x_server=yes
case "${QT_QPA_PLATFORM:-}" in
  offscreen*|minimal*) needs_x_server=no ;;
esac
if [[ -z "${DISPLAY:-}" && "$needs_x_server" == yes ]]; then
  if [[ -n "${WAYLAND_DISPLAY:-}" || "${QT_QPA_PLATFORM:-}" == wayland* ]]; then
    echo "QuelloTarsel needs an X server (Xwayland on a Wayland desktop) to show its windows, and this" >&2
    echo "Wayland session has none (DISPLAY is not set). Turn on the desktop's" >&2
    echo "Xwayland (X11 support), or start it under a virtual X server:" >&2
  else
    echo "QuelloTarsel needs a desktop session to show its windows, and there is none here" >&2
    echo "(DISPLAY and WAYLAND_DISPLAY are not set). Start it from a desktop, or under a" >&2
    echo "virtual X server:" >&2
  fi
  echo "  xvfb-run -a -s \"-screen 0 1920x1080x24\" bash scripts/run.sh $*" >&2
  exit 1
fi

case "$mode" in
  real)
    unset QUELLO_VIRTUAL_WORLD
    echo "QuelloTarsel: real displays and sensor (--real)."
    vendor="$(sensor_vendor_hex)"
    if ! suite_sensor_present "$vendor"; then
      echo "QuelloTarsel: no suite colorimeter was found on the USB bus (vendor id $vendor)."
      echo "Plug one in before starting a test; see the README for the udev rule that lets you open it."
    fi
    ;;
  virtual)
    export QUELLO_VIRTUAL_WORLD="${QUELLO_VIRTUAL_WORLD:-default}"
    echo "QuelloTarsel: virtual world '${QUELLO_VIRTUAL_WORLD}' (--virtual): simulated displays and colorimeter."
    ;;
  auto)
    if [[ -n "${QUELLO_VIRTUAL_WORLD:-}" ]]; then
      echo "QuelloTarsel: virtual world '${QUELLO_VIRTUAL_WORLD}' (from QUELLO_VIRTUAL_WORLD)."
    elif suite_sensor_present "$(sensor_vendor_hex)"; then
      echo "QuelloTarsel: a suite colorimeter is connected; using the real displays and sensor."
    else
      export QUELLO_VIRTUAL_WORLD=default
      echo "QuelloTarsel: no suite colorimeter on the USB bus; starting in the default virtual world"
      echo "(simulated displays and colorimeter). Use --real to work with the real displays anyway."
    fi
    ;;
esac

bash scripts/install-deps.sh
bash scripts/build.sh release
exec build/release/bin/QuelloTarsel "$@"
