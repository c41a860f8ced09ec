#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the display-analysis
# program.
#
#   scripts/run.sh [--real | --virtual] [program arguments...]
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
esac

# A window needs a desktop session (or a virtual X server).
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "QuelloTarsel needs a desktop session to show its windows, and there is none here" >&2
  echo "(DISPLAY and WAYLAND_DISPLAY are not set). Start it from a desktop, or under a" >&2
  echo "virtual X server:  xvfb-run -a -s \"-screen 0 1920x1080x24\" bash scripts/run.sh $*" >&2
  exit 1
fi

# The suite's USB vendor id as four hex digits: QUELLO_SENSOR_VENDOR_ID read as the
# programs read it (decimal, or hexadecimal with 0x, 1 to 0xffff), else the default.
# The text is checked before the shell computes with it.
sensor_vendor_hex() {
  local text="${QUELLO_SENSOR_VENDOR_ID:-}" value=0
  if [[ "$text" =~ ^0[xX]([0-9a-fA-F]{1,4})$ ]]; then
    value=$((16#${BASH_REMATCH[1]}))
  elif [[ "$text" =~ ^[0-9]{1,5}$ ]]; then
    value=$((10#$text))
  fi
  if (( value < 1 || value > 0xffff )); then
    value=$((16#0a0d))
  fi
  printf '%04x' "$value"
}

# A suite colorimeter: the suite's USB vendor id with one of its sensors' product ids.
suite_sensor_present() {
  local vendor
  vendor="$(sensor_vendor_hex)"
  local dev
  for dev in /sys/bus/usb/devices/*; do
    [[ -r "$dev/idVendor" && -r "$dev/idProduct" ]] || continue
    [[ "$(cat "$dev/idVendor")" == "$vendor" ]] || continue
    case "$(cat "$dev/idProduct")" in
      0a00|0a0a|0a0b|0500) return 0 ;;
    esac
  done
  return 1
}

case "$mode" in
  real)
    unset QUELLO_VIRTUAL_WORLD
    echo "QuelloTarsel: real displays and sensor (--real)."
    if ! suite_sensor_present; then
      echo "QuelloTarsel: no suite colorimeter was found on the USB bus (vendor id $(sensor_vendor_hex))."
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
    elif suite_sensor_present; then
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
