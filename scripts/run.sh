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

# A suite colorimeter: the suite's USB vendor id with one of its sensors' product ids.
suite_sensor_present() {
  local vendor="${QUELLO_SENSOR_VENDOR_ID:-0a0d}"
  vendor="${vendor#0x}"
  vendor="$(printf '%04x' "$((16#${vendor}))")"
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
